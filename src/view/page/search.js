// The search box: a goal's text, white space and case ignored; `#N` for
// co-tree N; `solution` or `solution N` for the solutions.
export function normalise(s) {
  return s.replace(/\s+/g, "").toLowerCase();
}

// Whether an or-node of the trace ([goal, predicate, applied, candidates])
// or one below it has one of the wanted goals.
function rootHasGoal(n, wanted) {
  if (wanted.has(n[0])) return true;
  for (const [, goals] of n[2]) for (const g of goals) if (rootHasGoal(g, wanted)) return true;
  return false;
}

// The ids of the co-trees the text finds, in order; `shown(id)` says which
// co-trees a goal's text may find (a number asks for its co-tree anyway).
export function findCoTrees(trace, text, shown = () => true) {
  const wantedText = normalise(text);
  if (!wantedText) return [];
  const number = /^#(\d+)$/.exec(wantedText);
  if (number) return Number(number[1]) < trace.cotrees.length ? [Number(number[1])] : [];
  const sol = /^solution(\d+)?$/.exec(wantedText);
  if (sol) return sol[1] ? [trace.solutions[Number(sol[1]) - 1]].filter((x) => x !== undefined) : trace.solutions.slice();
  const wanted = new Set();
  const plain = trace.strings.map(normalise);
  plain.forEach((s, i) => s.includes(wantedText) && wanted.add(i));
  const out = [];
  for (const c of trace.cotrees) {
    if (!shown(c.id)) continue;
    // The query as the page shows it, its goals joined by commas.
    const query = normalise(c.query.split("/n").join(","));
    if (query.includes(wantedText) || rootHasGoal(c.root, wanted)) out.push(c.id);
  }
  return out;
}
