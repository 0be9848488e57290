// `?` shows the keys; Escape or `?` again hides them.
const KEYS = [
  ["→ or n", "next step of the replay"],
  ["← or p", "previous step"],
  ["Home, End", "the start, the end of the search"],
  ["f", "fit the whole search tree into view"],
  ["c", "fold or unfold the selected co-tree's subtree (or double click)"],
  ["u", "unfold every subtree"],
  ["l", "show or fold the co-trees left of their source"],
  ["Enter (in the search box)", "next match: a goal (white space and case ignored), #N, solution N"],
  ["Tab", "to the search tree, where the keys above apply"],
  ["?", "show or hide these keys"],
];

export function keyHelp(el) {
  const list = el("dl", {});
  for (const [k, what] of KEYS) list.append(el("dt", {}, el("kbd", { text: k })), el("dd", { text: what }));
  const panel = el("div", { id: "keys", class: "keys", role: "dialog", "aria-label": "keys" }, el("h2", { text: "keys" }), list);
  panel.hidden = true;
  const toggle = (show = panel.hidden) => {
    panel.hidden = !show;
    document.body.dataset.keys = show ? "1" : "0";
  };
  panel.addEventListener("click", () => toggle(false));
  return { panel, toggle, shown: () => !panel.hidden };
}
