// The explorer page: the search as a tree of co-trees on a canvas (so a
// hundred thousand of them stay smooth: only what is in view is drawn, and
// labels only when they can be read), the selected co-tree as an and-or
// tree, the program text with the clause of the selected step, a replay of
// the expansions and a search box. Everything comes from the trace embedded
// in the page; nothing is fetched.
import { hierarchy, tree } from "d3-hierarchy";
import { select } from "d3-selection";
import { zoom, zoomIdentity } from "d3-zoom";
import { readTrace } from "./trace_data.js";
import { findCoTrees } from "./search.js";
import { leftoverMask, leftoverSwitch } from "./leftovers.js";
import { drawLabels } from "./labels.js";
import { keyHelp } from "./keys.js";
import { failureElement } from "./failure.js";
import { pathElement, warningsElement } from "./notes.js";
import { proofElement } from "./proof.js";

const trace = readTrace();
const cotrees = trace.cotrees;
const strings = trace.strings;
const preds = trace.predicates;
const clauses = trace.clauses;

const COLOURS = {
  open: "#f2c94c",
  expanded: "#8fb3d9",
  solved: "#27ae60",
  "solved past bound": "#a8d5b5",
  unsolvable: "#eb5757",
  "past bound": "#9e9e9e",
};
// One bit per status, for the level of detail's screen cells.
const COLOUR_BIT = Object.fromEntries(Object.keys(COLOURS).map((name, i) => [name, 1 << i]));
const LEGEND = {
  solved: "solved",
  open: "open (waiting)",
  expanded: "expanded",
  unsolvable: "unsolvable",
  "past bound": "past the bound",
  "solved past bound": "solved past the bound",
};

// ---- page skeleton ------------------------------------------------------

function el(tag, attrs = {}, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) {
    if (k === "class") e.className = v;
    else if (k === "text") e.textContent = v;
    else e.setAttribute(k, v);
  }
  for (const c of children) e.append(c);
  return e;
}

const header = el("header");
const title = el("h1", { text: "zelko-view" });
const queryLine = el("div", { class: "query" });
queryLine.append(el("span", { class: "label", text: "?- " }), el("code", { text: trace.query }));
const facts = el("div", { class: "facts", id: "facts" });
const searchBox = el("input", {
  id: "search",
  type: "search",
  placeholder: "a goal, #N or solution N (Enter: next; ? keys)",
});
const searchInfo = el("span", { class: "info", id: "search-info" });
header.append(title, queryLine, facts, el("div", { class: "find" }, searchBox, searchInfo));

const replay = el("div", { class: "replay" });
const slider = el("input", { id: "step", type: "range", min: "0", max: String(trace.expansions.length), value: String(trace.expansions.length) });
const stepLabel = el("span", { id: "step-label", class: "info" });
const prevButton = el("button", { id: "prev", title: "previous step (Left)", text: "◀" });
const nextButton = el("button", { id: "next", title: "next step (Right)", text: "▶" });
replay.append(el("span", { class: "label", text: "replay" }), prevButton, slider, nextButton, stepLabel);

const legend = el("div", { class: "legend" });
for (const [k, v] of Object.entries(LEGEND)) {
  legend.append(el("span", { class: "swatch", style: `background:${COLOURS[k]}` }), el("span", { text: v }));
}

const searchPane = el("section", { class: "pane search-pane" });
const canvas = el("canvas", { id: "searchtree", tabindex: "0", "aria-label": "the search tree: arrow keys replay, ? shows the keys" });
searchPane.append(el("h2", { text: "search: the tree of co-trees" }), legend, replay, canvas);

const detailPane = el("section", { class: "pane detail-pane" });
const details = el("div", { id: "details", class: "details" });
const andorWrap = el("div", { class: "andor-wrap" });
const andorSvg = document.createElementNS("http://www.w3.org/2000/svg", "svg");
andorSvg.id = "andor";
andorWrap.append(andorSvg);
detailPane.append(el("h2", { text: "selected co-tree: and-or tree" }), details, andorWrap);

const programPane = el("section", { class: "pane program-pane" });
const programText = el("pre", { id: "program" });
programPane.append(el("h2", { text: "program " }, el("code", { class: "file", text: trace.program.file })), programText);

const main = el("main", {}, searchPane, detailPane, programPane);
const keys = keyHelp(el);
document.body.append(header, main, keys.panel);

// ---- facts of the run ---------------------------------------------------

{
  const g = trace.guard;
  const parts = [];
  if (g.verdict === "guarded") parts.push("program is guarded");
  else if (g.verdict === "unchecked") parts.push("guardedness not checked");
  parts.push(`${cotrees.length} co-trees`, `${trace.expansions.length} expansions`, `${trace.solutions.length} solutions`);
  parts.push(`goals selected by ${trace.options.select || "depth"}`);
  const why = { solutions: "stopped at the bound of solutions", cotrees: "stopped at the bound of co-trees", size: "stopped at the bound of the record's size", exhausted: "search space exhausted" }[trace.stopped];
  if (why) parts.push(why);
  facts.textContent = parts.join(" · ");
  if (g.verdict === "unguarded" || g.verdict === "undecided") {
    const v = el("div", { class: "verdict", id: "verdict" });
    v.append(el("strong", { text: g.verdict === "unguarded" ? "not guarded: " : "guardedness undecided: " }), el("code", { text: g.message.trim() }));
    if (g.path) v.append(el("div", { class: "label", text: `unguarded path, starting at goal ${g.goal}:` }), pathElement(trace, (c) => showClause(c)));
    header.append(v);
  }
  const warnings = warningsElement(trace);
  if (warnings) header.append(warnings);
}

// ---- program text with clause spans ------------------------------------

const clauseSpans = [];
{
  const text = trace.program.text;
  // Offsets are bytes of UTF-8; map them to string positions.
  const bytes = new TextEncoder().encode(text);
  const dec = new TextDecoder();
  let at = 0;
  clauses.forEach((c, i) => {
    if (c.start > at) programText.append(dec.decode(bytes.slice(at, c.start)));
    const span = el("span", { class: "clause", "data-clause": String(i), title: `${c.predicate} clause ${c.number}` });
    span.textContent = dec.decode(bytes.slice(c.start, c.end));
    programText.append(span);
    clauseSpans.push(span);
    at = c.end;
  });
  if (at < bytes.length) programText.append(dec.decode(bytes.slice(at)));
}

function highlightClauses(step, applied) {
  for (const s of clauseSpans) s.classList.remove("step", "applied", "picked");
  for (const c of applied) if (clauseSpans[c]) clauseSpans[c].classList.add("applied");
  if (step >= 0 && clauseSpans[step]) {
    clauseSpans[step].classList.add("step");
    clauseSpans[step].scrollIntoView({ block: "nearest" });
  }
}

// A clause picked from the proof, the failure or the path: marked, in view.
function showClause(c) {
  highlightClauses(c, []);
  if (clauseSpans[c]) clauseSpans[c].classList.add("picked");
}

function clauseName(c) {
  return c >= 0 && clauses[c] ? `${clauses[c].predicate} #${clauses[c].number}` : "query";
}

// ---- the search tree ----------------------------------------------------

// Expansion step at which each co-tree was expanded (1-based), 0 if never.
const expandedAt = new Int32Array(cotrees.length);
trace.expansions.forEach((id, j) => (expandedAt[id] = j + 1));
const childLists = cotrees.map(() => []);
for (const c of cotrees) if (c.parent >= 0) childLists[c.parent].push(c.id);
const leftovers = leftoverMask(cotrees, childLists);
let showLeftovers = false;
const shownChild = (id) => showLeftovers || !leftovers.mask[id];
const leftoverBox = leftoverSwitch(el, leftovers.count, (on) => setLeftovers(on));
if (leftovers.count) legend.append(leftoverBox.label);

const collapsed = new Uint8Array(cotrees.length);
// A parent is always older than its children, so one pass from the
// youngest counts every subtree.
const subtreeSize = new Int32Array(cotrees.length).fill(1);
for (let i = cotrees.length - 1; i > 0; i--) subtreeSize[cotrees[i].parent] += subtreeSize[i];
// A large search opens folded below the levels that hold the first few
// thousand co-trees; double click (or c) unfolds one, u unfolds all.
const OPEN_AT_START = 3000;
if (cotrees.length > OPEN_AT_START) {
  const depth = new Int32Array(cotrees.length);
  const perDepth = [1];
  for (let i = 1; i < cotrees.length; i++) {
    depth[i] = depth[cotrees[i].parent] + 1;
    perDepth[depth[i]] = (perDepth[depth[i]] || 0) + 1;
  }
  let foldAt = 0;
  for (let d = 0, total = 0; d < perDepth.length; d++) {
    total += perDepth[d];
    if (total > OPEN_AT_START) break;
    foldAt = d;
  }
  for (let i = 0; i < cotrees.length; i++) if (depth[i] === foldAt && childLists[i].length) collapsed[i] = 1;
}
let step = trace.expansions.length;
let selected = -1;
let layoutNodes = [];
let nodeById = new Array(cotrees.length);
// Horizontal room per co-tree at scale 1: a small search has room for its
// queries under the nodes; a large one packs its co-trees tightly.
const DX = cotrees.length <= 3000 ? 120 : 16;
const DY = 60;
let layoutDy = DY;

function statusAt(c, k) {
  if (expandedAt[c.id] && expandedAt[c.id] <= k) return "expanded";
  if (c.status !== "open" && c.status !== "expanded" && c.ended <= k) return c.status;
  return "open";
}

function layout() {
  const root = hierarchy({ id: 0 }, (d) => (collapsed[d.id] ? null : childLists[d.id].filter(shownChild).map((id) => ({ id }))));
  tree().nodeSize([DX, DY]).separation((a, b) => (a.parent === b.parent ? 1 : 1.5))(root);
  layoutNodes = root.descendants();
  let hidden = 0;
  for (const n of layoutNodes) {
    if (collapsed[n.data.id]) hidden += subtreeSize[n.data.id] - 1;
    else if (n.children?.length !== childLists[n.data.id].length) hidden += childLists[n.data.id].length - (n.children?.length || 0);
  }
  // Levels spread out to the canvas's proportions, so that a wide search
  // does not shrink to a line when it is fitted into view.
  let minX = Infinity, maxX = -Infinity, depth = 1;
  for (const n of layoutNodes) {
    if (n.x < minX) minX = n.x;
    if (n.x > maxX) maxX = n.x;
    if (n.depth > depth) depth = n.depth;
  }
  const aspect = (canvas.clientHeight || 600) / (canvas.clientWidth || 800);
  const dy = Math.max(DY, Math.min(20 * DY, ((maxX - minX) * aspect) / depth));
  for (const n of layoutNodes) n.y = n.depth * dy;
  layoutDy = dy;
  nodeById = new Array(cotrees.length);
  for (const n of layoutNodes) nodeById[n.data.id] = n;
  document.body.dataset.cotrees = String(layoutNodes.length + hidden);
  document.body.dataset.laidout = String(layoutNodes.length);
}

const ctx = canvas.getContext("2d");
let transform = zoomIdentity;
let frame = 0;

function resizeCanvas() {
  const r = canvas.getBoundingClientRect();
  const dpr = window.devicePixelRatio || 1;
  canvas.width = Math.max(1, Math.floor(r.width * dpr));
  canvas.height = Math.max(1, Math.floor(r.height * dpr));
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  requestDraw();
}

function requestDraw() {
  if (!frame) frame = requestAnimationFrame(draw);
}

function draw() {
  frame = 0;
  const w = canvas.clientWidth;
  const h = canvas.clientHeight;
  ctx.save();
  ctx.clearRect(0, 0, w, h);
  const k = transform.k;
  // The part of the layout in view, with a margin.
  const x0 = (-transform.x) / k - DX, x1 = (w - transform.x) / k + DX;
  const y0 = (-transform.y) / k - DY, y1 = (h - transform.y) / k + DY;
  ctx.translate(transform.x, transform.y);
  ctx.scale(k, k);
  // Level of detail: where siblings lie closer than a pixel or two, the
  // fan of edges below a parent is drawn by its outer two edges, and of the
  // co-trees that fall on one screen cell only one per colour is drawn.
  const dense = k * DX < 2;
  ctx.beginPath();
  for (const n of layoutNodes) {
    const p = n.parent;
    if (!p || cotrees[n.data.id].born > step) continue;
    if ((n.x < x0 && p.x < x0) || (n.x > x1 && p.x > x1) || p.y > y1 || n.y < y0) continue;
    if (dense && p.children.length > 2 && n !== p.children[0] && n !== p.children[p.children.length - 1]) continue;
    ctx.moveTo(p.x, p.y);
    ctx.lineTo(n.x, n.y);
  }
  ctx.strokeStyle = "#b0b0b0";
  ctx.lineWidth = 1 / k;
  ctx.stroke();
  // Nodes, batched by colour; drawn larger than the scale when zoomed out
  // far, so that every co-tree stays a visible dot.
  const r = Math.max(4, 2.5 / k);
  const cell = 2;
  const cols = Math.ceil(w / cell) + 1, rows = Math.ceil(h / cell) + 1;
  const seen = dense ? new Uint8Array(cols * rows) : null;
  const byColour = new Map();
  for (const n of layoutNodes) {
    if (n.x < x0 || n.x > x1 || n.y < y0 || n.y > y1) continue;
    const c = cotrees[n.data.id];
    if (c.born > step) continue;
    const status = statusAt(c, step);
    if (seen) {
      const sx = Math.floor((n.x * k + transform.x) / cell);
      const sy = Math.floor((n.y * k + transform.y) / cell);
      // Those in the margin around the view are few and drawn whole.
      if (sx >= 0 && sx < cols && sy >= 0 && sy < rows) {
        const at = sy * cols + sx;
        if (seen[at] & COLOUR_BIT[status]) continue;
        seen[at] |= COLOUR_BIT[status];
      }
    }
    const colour = COLOURS[status];
    let list = byColour.get(colour);
    if (!list) byColour.set(colour, (list = []));
    list.push(n);
  }
  for (const [colour, list] of byColour) {
    ctx.fillStyle = colour;
    ctx.beginPath();
    for (const n of list) ctx.rect(n.x - r, n.y - r, 2 * r, 2 * r);
    ctx.fill();
  }
  // Folded subtrees get a mark below them, with the number they hide.
  ctx.fillStyle = "#444";
  ctx.font = `${10 / k}px monospace`;
  ctx.textAlign = "center";
  for (const n of layoutNodes) {
    if (!collapsed[n.data.id] || n.x < x0 || n.x > x1 || n.y < y0 || n.y > y1) continue;
    ctx.fillRect(n.x - r, n.y + r + 1 / k, 2 * r, 3 / k);
    if (k * DX >= 30) ctx.fillText(`+${subtreeSize[n.data.id] - 1}`, n.x, n.y + r + 14 / k);
  }
  // The co-tree expanded at the current step, and the selection.
  const current = step > 0 ? nodeById[trace.expansions[step - 1]] : null;
  if (current) {
    ctx.strokeStyle = "#e67e22";
    ctx.lineWidth = 3 / k;
    ctx.strokeRect(current.x - r - 2 / k, current.y - r - 2 / k, 2 * r + 4 / k, 2 * r + 4 / k);
  }
  const sel = selected >= 0 ? nodeById[selected] : null;
  if (sel) {
    ctx.strokeStyle = "#000";
    ctx.lineWidth = 2 / k;
    ctx.strokeRect(sel.x - r - 4 / k, sel.y - r - 4 / k, 2 * r + 8 / k, 2 * r + 8 / k);
  }
  ctx.restore();
  document.body.dataset.labels = drawLabels(ctx, {
    nodes: layoutNodes,
    transform,
    width: w,
    height: h,
    radius: r * k,
    rowGap: layoutDy * k,
    text: (n) => {
      const c = cotrees[n.data.id];
      if (c.born > step) return null;
      // The co-tree's number and, if it was expanded, at which step.
      const e = expandedAt[c.id];
      return e && e <= step ? `#${c.id} @${e}` : `#${c.id}`;
    },
    query: (n) => cotrees[n.data.id].query.split("/n").join(", "),
    always: [current, sel],
  });
}

const zoomer = zoom()
  .scaleExtent([0.002, 8])
  .on("zoom", (e) => {
    transform = e.transform;
    document.body.dataset.zoom = String(transform.k);
    requestDraw();
  });
select(canvas).call(zoomer).on("dblclick.zoom", null);

function nodeAt(px, py) {
  const [x, y] = transform.invert([px, py]);
  const r = Math.max(8, 6 / transform.k);
  let best = null;
  let bestD = Infinity;
  for (const n of layoutNodes) {
    const dx = n.x - x, dy = n.y - y;
    if (Math.abs(dx) > r || Math.abs(dy) > r) continue;
    if (cotrees[n.data.id].born > step) continue;
    const d = dx * dx + dy * dy;
    if (d < bestD) (bestD = d), (best = n);
  }
  return best;
}

canvas.addEventListener("click", (e) => {
  const r = canvas.getBoundingClientRect();
  const n = nodeAt(e.clientX - r.left, e.clientY - r.top);
  if (n) selectCoTree(n.data.id, false);
});
// Double click folds or unfolds the subtree of a co-tree.
canvas.addEventListener("dblclick", (e) => {
  const r = canvas.getBoundingClientRect();
  const n = nodeAt(e.clientX - r.left, e.clientY - r.top);
  if (!n || childLists[n.data.id].length === 0) return;
  toggleCollapse(n.data.id);
});

function toggleCollapse(id) {
  const before = nodeById[id];
  const sx = before ? transform.applyX(before.x) : 0;
  const sy = before ? transform.applyY(before.y) : 0;
  collapsed[id] ^= 1;
  layout();
  const after = nodeById[id];
  if (before && after) {
    // Keep the folded co-tree where it was on the screen.
    const t = zoomIdentity.translate(sx - after.x * transform.k, sy - after.y * transform.k).scale(transform.k);
    select(canvas).call(zoomer.transform, t);
  }
  requestDraw();
}

function setLeftovers(on) {
  showLeftovers = on;
  leftoverBox.box.checked = on;
  layout();
  requestDraw();
}

function ensureVisible(id) {
  if (leftovers.mask[id] && !showLeftovers) setLeftovers(true);
  // Unfold every collapsed ancestor.
  let changed = false;
  for (let p = cotrees[id].parent; p >= 0; p = cotrees[p].parent) {
    if (collapsed[p]) (collapsed[p] = 0), (changed = true);
  }
  if (changed) layout();
}

// Pans to a co-tree; zoomed out below where a co-tree can be told apart,
// zooms in to that first, or, to show a search result, to where it stands
// apart from its neighbours in its row, with room for their labels.
function centreOn(id, readable = false) {
  const n = nodeById[id];
  if (!n) return;
  const w = canvas.clientWidth, h = canvas.clientHeight;
  let k = Math.max(transform.k, 8 / DX);
  if (readable) {
    const at = layoutNodes.indexOf(n);
    const near = [layoutNodes[at - 1], layoutNodes[at + 1]].filter((m) => m && m.depth === n.depth).map((m) => Math.abs(m.x - n.x));
    k = Math.max(k, near.length ? 120 / Math.min(...near) : 0, 50 / layoutDy);
  }
  k = Math.min(8, k);
  select(canvas).call(zoomer.transform, zoomIdentity.translate(w / 2 - n.x * k, h / 3 - n.y * k).scale(k));
}

function fitAll() {
  let minX = Infinity, maxX = -Infinity, maxY = 0;
  for (const n of layoutNodes) {
    if (n.x < minX) minX = n.x;
    if (n.x > maxX) maxX = n.x;
    if (n.y > maxY) maxY = n.y;
  }
  const w = canvas.clientWidth || 800, h = canvas.clientHeight || 600;
  const k = Math.min(2, (w - 40) / Math.max(1, maxX - minX), (h - 40) / Math.max(1, maxY));
  zoomer.scaleExtent([Math.min(0.5, k / 2), 8]);
  select(canvas).call(zoomer.transform, zoomIdentity.translate(w / 2 - ((minX + maxX) / 2) * k, 20).scale(k));
}

// ---- the selected co-tree -----------------------------------------------

// An or-node of the trace: [goal, predicate, [[clause, [or...]]...], [candidate...]].
function andOrHierarchy(c) {
  let index = 0;
  const build = (n) => {
    const node = {
      kind: "or",
      index: index++,
      goal: strings[n[0]],
      coinductive: n[1] >= 0 && preds[n[1]].coinductive,
      root: n[1] < 0,
      children: [],
    };
    for (const [clause, goals] of n[2]) {
      node.children.push({ kind: "and", clause, children: goals.map(build) });
    }
    // Many candidates make one node, so the tree stays readable.
    if (n[3].length > 3) node.children.push({ kind: "candidate", clause: n[3][0], many: n[3], children: [] });
    else for (const clause of n[3]) node.children.push({ kind: "candidate", clause, children: [] });
    return node;
  };
  return build(c.root);
}

function goalsOf(n, out = []) {
  if (n.kind === "or" && !n.root) out.push(n.goal);
  for (const ch of n.children) goalsOf(ch, out);
  return out;
}

function appliedClauses(n, out = new Set()) {
  if (n.kind === "and" && n.clause >= 0) out.add(n.clause);
  for (const ch of n.children) appliedClauses(ch, out);
  return out;
}

// Term text split into a tree: enough to bind the query's variables.
function parseTerm(s) {
  let i = 0;
  const term = () => {
    let name = "";
    while (i < s.length && !"(),".includes(s[i])) name += s[i++];
    const t = { name: name.trim(), args: [] };
    if (s[i] === "(") {
      i++;
      for (;;) {
        t.args.push(term());
        if (s[i] === ",") i++;
        else break;
      }
      i++;
    }
    return t;
  };
  return term();
}
function termText(t) {
  return t.args.length ? `${t.name}(${t.args.map(termText).join(",")})` : t.name;
}
function bindVars(pattern, target, vars, out) {
  if (pattern.args.length === 0 && vars.has(pattern.name)) {
    if (!out.has(pattern.name)) out.set(pattern.name, termText(target));
    return;
  }
  pattern.args.forEach((a, i) => target.args[i] && bindVars(a, target.args[i], vars, out));
}

function bindings(c) {
  const start = cotrees[0].query.split("/n");
  const now = c.query.split("/n");
  const vars = new Map(trace.variables.map((v) => [v.term, v.name]));
  const out = new Map();
  start.forEach((g, i) => now[i] !== undefined && bindVars(parseTerm(g), parseTerm(now[i]), vars, out));
  return [...out].map(([v, t]) => `${vars.get(v)} = ${t}`);
}

// The and-or tree's scale below which its 12 px text would be under 6 px.
const FAR_TEXT = 0.5;
const SVGNS = "http://www.w3.org/2000/svg";
function svg(tag, attrs, parent) {
  const e = document.createElementNS(SVGNS, tag);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
  if (parent) parent.append(e);
  return e;
}

let andorZoom = null;
function drawAndOr(c) {
  andorSvg.replaceChildren();
  const data = andOrHierarchy(c);
  const root = hierarchy(data);
  const width = (n) => (n.data.kind === "or" ? Math.min(320, 16 + 7.2 * n.data.goal.length) : n.data.kind === "and" ? 90 : n.data.many ? 230 : 130);
  tree().nodeSize([1, 70]).separation((a, b) => (width(a) + width(b)) / 2 + 14)(root);
  const g = svg("g", {}, andorSvg);
  const content = svg("g", {}, g);
  for (const l of root.links()) {
    svg("line", { x1: l.source.x, y1: l.source.y, x2: l.target.x, y2: l.target.y, class: l.target.data.kind === "candidate" ? "edge candidate" : "edge" }, content);
  }
  for (const n of root.descendants()) {
    const d = n.data;
    const w = width(n);
    const node = svg("g", { transform: `translate(${n.x},${n.y})`, class: `node ${d.kind}` }, content);
    if (d.kind === "or") {
      const cls = ["goal"];
      if (d.coinductive) cls.push("coinductive");
      if (d.index === c.open) cls.push("chosen");
      if (!d.root && d.children.length === 0) cls.push("dead");
      if (d.root) cls.push("root");
      node.setAttribute("class", `node or ${cls.join(" ")}`);
      svg("rect", { x: -w / 2, y: -13, width: w, height: 26, rx: 4 }, node);
      const t = svg("text", { y: 4, class: "goal-text" }, node);
      t.textContent = d.root ? "?-" : (d.coinductive ? "∞ " : "") + d.goal;
      const tip = svg("title", {}, node);
      tip.textContent = d.root ? "the query" : `${d.goal}${d.coinductive ? " (coinductive)" : ""}${d.index === c.open ? " — the goal findOpen selects" : ""}`;
    } else {
      svg(d.kind === "and" ? "ellipse" : "rect", d.kind === "and" ? { rx: w / 2, ry: 11 } : { x: -w / 2, y: -11, width: w, height: 22, rx: 2 }, node);
      const t = svg("text", { y: 4 }, node);
      t.textContent =
        d.kind === "and" ? clauseName(d.clause)
        : d.many ? `${d.many.length} candidates: ${clauseName(d.many[0])} …`
        : `candidate ${clauseName(d.clause)}`;
      if (d.many) svg("title", {}, node).textContent = d.many.map(clauseName).join(", ");
      node.addEventListener("mouseenter", () => highlightClauses(d.clause, []));
      node.addEventListener("mouseleave", () => highlightClauses(c.clause, appliedClauses(data)));
    }
  }
  const box = content.getBBox();
  const W = andorWrap.clientWidth || 600, H = andorWrap.clientHeight || 400;
  const k = Math.min(1.2, (W - 20) / Math.max(1, box.width), (H - 20) / Math.max(1, box.height));
  andorZoom = zoom().scaleExtent([0.05, 6]).on("zoom", (e) => {
    g.setAttribute("transform", e.transform);
    // Text smaller than can be read is left out (each node's title says it).
    andorSvg.classList.toggle("far", e.transform.k < FAR_TEXT);
  });
  select(andorSvg).call(andorZoom).call(andorZoom.transform, zoomIdentity.translate(W / 2 - (box.x + box.width / 2) * k, 14 - box.y * k).scale(k));
  highlightClauses(c.clause, appliedClauses(data));
  andorSvg.dataset.goals = String(goalsOf(data).length);
}

function selectCoTree(id, centre, readable = false) {
  if (id < 0 || id >= cotrees.length) return;
  selected = id;
  ensureVisible(id);
  const c = cotrees[id];
  const status = statusAt(c, step);
  details.replaceChildren();
  const row = (k, v, cls) => details.append(el("div", { class: "row" }, el("span", { class: "label", text: k }), el("code", { class: cls || "", text: v })));
  row("co-tree", `#${c.id}${c.parent >= 0 ? `, from #${c.parent}` : " (start)"}`);
  row("steps", String(c.steps));
  row("status", status + (expandedAt[id] ? ` (expanded at step ${expandedAt[id]})` : ""), `status ${status.replace(/ /g, "-")}`);
  if (c.parent >= 0) row("step", c.candidate >= 0 ? `applied ${clauseName(c.clause)} under ${c.substitution}` : "the source without the goal's candidates");
  row("query", c.query.split("/n").join(", "), "query-now");
  const b = bindings(c);
  if (b.length) row("bindings", b.join(", "));
  if (c.pushed >= 0) row("search queue", `push ${c.pushed + 1}, queue length ${c.queueLength}`);
  drawAndOr(c);
  const links = { show: showClause, name: clauseName, select: (i) => selectCoTree(i, true) };
  if (status === "solved" || status === "solved past bound") details.append(el("div", { class: "label", text: "proof" }), proofElement(trace, id, links));
  else if (status === "unsolvable") details.append(el("div", { class: "label", text: "why it cannot be solved" }), failureElement(trace, c, links));
  document.body.dataset.selected = String(id);
  if (centre) centreOn(id, readable);
  requestDraw();
}

// ---- replay -------------------------------------------------------------

function setStep(k, follow = true) {
  step = Math.max(0, Math.min(trace.expansions.length, k));
  slider.value = String(step);
  stepLabel.textContent = `step ${step} of ${trace.expansions.length}`;
  document.body.dataset.step = String(step);
  if (follow) {
    const id = step > 0 ? trace.expansions[step - 1] : 0;
    selectCoTree(id, true);
  }
  requestDraw();
}

slider.addEventListener("input", () => setStep(Number(slider.value)));
prevButton.addEventListener("click", () => setStep(step - 1));
nextButton.addEventListener("click", () => setStep(step + 1));
document.addEventListener("keydown", (e) => {
  if (e.target === searchBox || e.ctrlKey || e.metaKey || e.altKey) return;
  if (e.key === "?") keys.toggle();
  else if (e.key === "Escape" && keys.shown()) keys.toggle(false);
  else if (e.key === "l" && leftovers.count) setLeftovers(!showLeftovers);
  else if (e.key === "ArrowRight" || e.key === "n") setStep(step + 1);
  else if (e.key === "ArrowLeft" || e.key === "p") setStep(step - 1);
  else if (e.key === "Home") setStep(0);
  else if (e.key === "End") setStep(trace.expansions.length);
  else if (e.key === "f") fitAll();
  else if (e.key === "c" && selected >= 0) toggleCollapse(selected);
  else if (e.key === "u") {
    collapsed.fill(0);
    layout();
    fitAll();
  }
  else return;
  e.preventDefault();
});

// ---- search box ---------------------------------------------------------

let matches = [];
let matchAt = -1;
let lastQuery = null;

searchBox.addEventListener("keydown", (e) => {
  if (e.key !== "Enter") return;
  if (searchBox.value !== lastQuery) {
    lastQuery = searchBox.value;
    matches = findCoTrees(trace, searchBox.value, shownChild);
    matchAt = -1;
  }
  if (!matches.length) {
    searchInfo.textContent = "no match";
    return;
  }
  matchAt = (matchAt + 1) % matches.length;
  const id = matches[matchAt];
  if (cotrees[id].born > step) setStep(trace.expansions.length, false);
  selectCoTree(id, true, true);
  searchInfo.textContent = `${matchAt + 1} of ${matches.length}: co-tree #${id}`;
});

// ---- start ----------------------------------------------------------------

if (cotrees.length) {
  // #leftovers=1 in the address shows the sources left by expansions.
  if (/leftovers=1/.test(location.hash)) setLeftovers(true);
  layout();
  new ResizeObserver(resizeCanvas).observe(canvas);
  resizeCanvas();
  fitAll();
  setStep(trace.expansions.length, false);
  // #cotree=N in the address selects co-tree N, #cotree=last the newest
  // of those shown.
  const wanted = /cotree=(\d+|last)/.exec(location.hash);
  let last = cotrees.length - 1;
  while (last > 0 && !shownChild(last)) last--;
  const first = trace.solutions.length ? trace.solutions[0] : 0;
  selectCoTree(wanted ? (wanted[1] === "last" ? last : Number(wanted[1])) : first, !!wanted);
} else {
  // No search ran (an unguarded program): the verdict above says why.
  document.body.dataset.cotrees = "0";
  details.textContent = "No search ran: " + (trace.guard.message.trim() || "nothing to show.");
  // The clauses of the unguarded path, marked in the program text.
  const onPath = new Set();
  for (const m of trace.guard.path.matchAll(/\(([^:()]*):(\d+)\)/g))
    clauses.forEach((c, i) => c.predicate.startsWith(m[1] + "/") && c.number === Number(m[2]) && onPath.add(i));
  highlightClauses(-1, onPath);
  setStep(0, false);
}
requestAnimationFrame(() => (document.body.dataset.ready = "1"));
