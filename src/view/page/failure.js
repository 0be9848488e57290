// Why a co-tree cannot be solved: its goals whose candidates ran out (no
// clause applied, none left to try), each with its predicate's clauses and
// what became of them: tried in a sibling co-tree when this one is the
// source left after that goal's expansion, else their heads did not unify
// with the goal (when it was made, or after a binding a copy brought).

// Pre-order numbers (as `open` counts) and nodes of the goals that ran out.
export function deadGoals(root) {
  const out = [];
  let index = 0;
  const walk = (n) => {
    const i = index++;
    if (n[1] >= 0 && n[2].length === 0 && n[3].length === 0) out.push({ index: i, node: n });
    for (const [, goals] of n[2]) goals.forEach(walk);
  };
  walk(root);
  return out;
}

// The head of a clause's text: what comes before ":-", or the fact.
function headText(text, c) {
  const bytes = new TextEncoder().encode(text).slice(c.start, c.end);
  const s = new TextDecoder().decode(bytes);
  const neck = s.indexOf(":-");
  return (neck >= 0 ? s.slice(0, neck) : s.replace(/\.\s*$/, "")).trim();
}

// For co-tree c: [{ index, goal, predicate, clauses: [{ clause, head, tried }] }],
// `tried` the sibling co-tree that applied the clause, or -1.
export function whyUnsolvable(trace, c) {
  const { cotrees, strings, predicates, clauses } = trace;
  const tried = new Map();
  if (c.candidate < 0 && c.parent >= 0) {
    for (const s of cotrees) if (s.parent === c.parent && s.candidate >= 0) tried.set(`${cotrees[c.parent].open}:${s.clause}`, s.id);
  }
  return deadGoals(c.root).map(({ index, node }) => {
    const predicate = predicates[node[1]].name;
    const own = [];
    clauses.forEach((cl, i) => {
      if (cl.predicate !== predicate) return;
      const t = tried.get(`${index}:${i}`);
      own.push({ clause: i, head: headText(trace.program.text, cl), tried: t === undefined ? -1 : t });
    });
    return { index, goal: strings[node[0]], predicate, clauses: own };
  });
}

// The rows of the details pane for an unsolvable co-tree.
export function failureElement(trace, c, { show, name, select }) {
  const wrap = document.createElement("div");
  wrap.className = "failure";
  wrap.id = "failure";
  for (const d of whyUnsolvable(trace, c)) {
    const goal = document.createElement("div");
    goal.className = "dead-goal";
    goal.dataset.index = String(d.index);
    const code = document.createElement("code");
    code.textContent = d.goal;
    goal.append("no clause left for ", code);
    const list = document.createElement("ul");
    if (!d.clauses.length) {
      const li = document.createElement("li");
      li.textContent = `${d.predicate} has no clauses`;
      list.append(li);
    }
    for (const k of d.clauses) {
      const li = document.createElement("li");
      const b = document.createElement("button");
      b.className = "proof-clause";
      b.dataset.clause = String(k.clause);
      b.textContent = name(k.clause);
      b.addEventListener("click", () => show(k.clause));
      const head = document.createElement("code");
      head.textContent = k.head;
      li.append(b, " ", head);
      if (k.tried >= 0) {
        const s = document.createElement("a");
        s.href = `#cotree=${k.tried}`;
        s.textContent = `#${k.tried}`;
        s.addEventListener("click", (e) => {
          e.preventDefault();
          select(k.tried);
        });
        li.append(": tried in co-tree ", s);
      } else {
        li.append(": head does not unify");
        li.className = "no-unify";
      }
      list.append(li);
    }
    goal.append(list);
    wrap.append(goal);
  }
  return wrap;
}
