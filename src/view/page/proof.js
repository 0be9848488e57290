// The whole proof of a solution, rebuilt from the recorded co-trees (the
// same rule as zelko-view -format dot -proof): a co-tree's copy leaves out
// each goal with one clause applied, one body goal and no candidates left,
// its body goal taking its place; those goals are taken back from the
// co-trees on the way from the start tree, where each stood before the copy
// that left it out. An or-node is [goal, predicate, [[clause, [or...]]...], [candidate...]].

const leftOutByCopy = (n) => n[2].length === 1 && n[2][0][1].length === 1 && n[3].length === 0;

// Follows a parent's node into the child's: a copy drops the chain above
// it, which the child's node inherits; the source tree that comes last
// keeps its shape. And-nodes keep their order; a copy appends new ones.
function align(p, c, links, copy, parentId, before, after) {
  if (copy) {
    while (leftOutByCopy(p)) {
      links = links.concat([{ goal: p[0], predicate: p[1], clause: p[2][0][0], cotree: parentId }]);
      p = p[2][0][1][0];
      if (before.has(p)) links = links.concat(before.get(p));
    }
  }
  if (links.length) after.set(c, links);
  const n = Math.min(p[2].length, c[2].length);
  for (let a = 0; a < n; a++) {
    const pg = p[2][a][1], cg = c[2][a][1];
    if (pg.length !== cg.length) continue;
    pg.forEach((g, i) => align(g, cg[i], before.get(g) || [], copy, parentId, before, after));
  }
}

const solvedAnd = (a) => a[1].every(solvedOr);
const solvedOr = (n) => n[2].some(solvedAnd);

// The proof of a solved co-tree: nodes { goal, predicate, clause, cotree,
// leftOut, body }, goal and predicate indices into the trace's tables.
export function proofOf(cotrees, id) {
  const chain = [];
  for (let i = id; i >= 0; i = cotrees[i].parent) chain.push(i);
  chain.reverse();
  let links = new Map();
  for (let k = 1; k < chain.length; k++) {
    const after = new Map();
    const prev = cotrees[chain[k - 1]].root;
    align(prev, cotrees[chain[k]].root, links.get(prev) || [], cotrees[chain[k]].candidate >= 0, chain[k - 1], links, after);
    links = after;
  }
  const build = (n) => {
    let p = { goal: n[0], predicate: n[1], clause: -1, cotree: id, leftOut: false, body: [] };
    const a = n[2].find(solvedAnd);
    if (a) (p.clause = a[0]), (p.body = a[1].map(build));
    for (const l of (links.get(n) || []).slice().reverse()) p = { ...l, leftOut: true, body: [p] };
    return p;
  };
  return build(cotrees[id].root);
}

// The proof as nested lists that open and close (details elements), each
// goal with the clause applied to it; a click on a clause shows it in the
// program. `show(clause)` marks a clause; `name(clause)` labels it.
export function proofElement(trace, id, { show, name }) {
  const root = proofOf(trace.cotrees, id);
  const wrap = document.createElement("div");
  wrap.className = "proof";
  wrap.id = "proof";
  const node = (p, depth) => {
    const query = p.predicate < 0;
    const item = document.createElement(p.body.length ? "details" : "div");
    item.className = "proof-goal" + (p.leftOut && !query ? " left-out" : "");
    if (p.body.length) item.open = depth < 12;
    const line = document.createElement(p.body.length ? "summary" : "span");
    const goal = document.createElement("code");
    goal.textContent = query ? "?-" : trace.strings[p.goal];
    line.append(goal);
    if (!query) {
      const clause = document.createElement("button");
      clause.className = "proof-clause";
      clause.dataset.clause = String(p.clause);
      clause.textContent = p.clause >= 0 ? name(p.clause) : "no clause";
      clause.addEventListener("click", (e) => {
        e.preventDefault();
        show(p.clause);
      });
      line.append(" ", clause);
    }
    if (p.leftOut && !query) {
      const at = document.createElement("span");
      at.className = "info";
      at.textContent = `as in #${p.cotree}`;
      at.title = `the later co-trees' copies left this goal out; its text as it stood in co-tree #${p.cotree}`;
      line.append(at);
    }
    item.append(line);
    for (const b of p.body) item.append(node(b, depth + 1));
    return item;
  };
  wrap.append(node(root, 0));
  return wrap;
}
