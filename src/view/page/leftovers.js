// What an expansion leaves of its source: the source tree with the chosen
// goal's candidates taken away, the last of its siblings. Where nothing was
// done with it after (it has no children) it is only noise in the picture
// (4016 of the stream example's 10,002 co-trees), so the search tree folds
// it away unless asked to show it.
export function leftoverMask(cotrees, childLists) {
  const mask = new Uint8Array(cotrees.length);
  let count = 0;
  for (const c of cotrees) {
    if (c.parent >= 0 && c.candidate < 0 && childLists[c.id].length === 0) {
      mask[c.id] = 1;
      count++;
    }
  }
  return { mask, count };
}

// The switch, labelled with how many it hides.
export function leftoverSwitch(el, count, onChange) {
  const box = el("input", { type: "checkbox", id: "show-leftovers" });
  const label = el("label", { class: "leftovers", title: "co-trees that are only their source with the chosen goal's candidates taken away, never expanded" }, box, ` show ${count} left of their source`);
  box.addEventListener("change", () => onChange(box.checked));
  return { label, box };
}
