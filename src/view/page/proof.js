// The whole proof of a solution, rebuilt from the recorded co-trees (the
// same rule as zelko-view -format dot -proof): a co-tree's copy leaves out
// each goal with one clause applied, one body goal and no candidates left,
// its body goal taking its place; those goals are taken back from the
// co-trees on the way from the start tree, where each stood before the copy
// that left it out, and given the bindings of the later co-trees: matching
// the goals and the query that each copy kept against their copies tells
// what the variables became. An or-node is [goal, predicate, [[clause, [or...]]...], [candidate...]].

const leftOutByCopy = (n) => n[2].length === 1 && n[2][0][1].length === 1 && n[3].length === 0;

// Terms as the records print them: name(arg,...), variables v17. A name
// that prints like a variable, or a quoted one with brackets or commas,
// reads wrongly; then a goal keeps less of its later bindings than it could.
function readPrinted(s) {
  let at = 0;
  const term = () => {
    const start = at;
    while (at < s.length && s[at] !== "(" && s[at] !== "," && s[at] !== ")") at++;
    const t = { name: s.slice(start, at), args: [], variable: false };
    if (s[at] === "(") {
      at++;
      for (;;) {
        const a = term();
        if (!a) return null;
        t.args.push(a);
        if (s[at] === ",") at++;
        else if (s[at] === ")") { at++; break; }
        else return null;
      }
    }
    t.variable = !t.args.length && /^v\d+$/.test(t.name);
    return t;
  };
  const t = term();
  return t && at === s.length ? t : null;
}

const sameTerm = (a, b) => a.name === b.name && a.variable === b.variable && a.args.length === b.args.length && a.args.every((x, i) => sameTerm(x, b.args[i]));

// Binds general's variables so that it reads as instance; a match that
// fails takes back what it bound.
function matchPrinted(g, t, bindings) {
  const added = [];
  const go = (g, t) => {
    if (g.variable) {
      const had = bindings.get(g.name);
      if (had) return sameTerm(had, t);
      bindings.set(g.name, t);
      added.push(g.name);
      return true;
    }
    return !t.variable && g.name === t.name && g.args.length === t.args.length && g.args.every((a, i) => go(a, t.args[i]));
  };
  if (go(g, t)) return;
  for (const name of added) bindings.delete(name);
}

// Follows a parent's node into the child's: a copy drops the chain above
// it, which the child's node inherits; the source tree that comes last
// keeps its shape. And-nodes keep their order; a copy appends new ones.
function align(step, p, c, links) {
  if (step.copy) {
    while (leftOutByCopy(p)) {
      links = links.concat([{ goal: p[0], predicate: p[1], clause: p[2][0][0], cotree: step.parentId, step: step.at }]);
      p = p[2][0][1][0];
      if (step.before.has(p)) links = links.concat(step.before.get(p));
    }
  }
  if (links.length) step.after.set(c, links);
  step.kept.push([p, c]);
  const n = Math.min(p[2].length, c[2].length);
  for (let a = 0; a < n; a++) {
    const pg = p[2][a][1], cg = c[2][a][1];
    if (pg.length !== cg.length) continue;
    pg.forEach((g, i) => align(step, g, cg[i], step.before.get(g) || []));
  }
}

const solvedAnd = (a) => a[1].every(solvedOr);
const solvedOr = (n) => n[2].some(solvedAnd);

// The proof of a solved co-tree: nodes { goal, predicate, clause, cotree,
// leftOut, text, body }, goal and predicate indices into the trace's
// tables, text the goal of one left out with its later bindings.
export function proofOf(trace, id) {
  const { cotrees, strings } = trace;
  const chain = [];
  for (let i = id; i >= 0; i = cotrees[i].parent) chain.push(i);
  chain.reverse();
  // Each tree read once: the links are keyed by its nodes, and a co-tree's
  // root is a new object at every read.
  const roots = chain.map((i) => cotrees[i].root);
  // What each copy made of its source's variables, from the first goal
  // left out on; null where the tree itself went on.
  const steps = new Array(Math.max(0, chain.length - 1)).fill(null);
  let links = new Map();
  let leftOut = false;
  for (let k = 1; k < chain.length; k++) {
    const parent = cotrees[chain[k - 1]], child = cotrees[chain[k]];
    const step = { copy: child.candidate >= 0, parentId: chain[k - 1], at: k - 1, before: links, after: new Map(), kept: [] };
    align(step, roots[k - 1], roots[k], links.get(roots[k - 1]) || []);
    leftOut = leftOut || step.after.size > 0;
    if (step.copy && leftOut) {
      const b = new Map();
      const add = (g, t) => {
        const x = readPrinted(g), y = readPrinted(t);
        if (x && y) matchPrinted(x, y, b);
      };
      for (const [p, c] of step.kept) add(strings[p[0]], strings[c[0]]);
      const pq = parent.query.split("/n"), cq = child.query.split("/n");
      pq.forEach((g, i) => i < cq.length && add(g, cq[i]));
      steps[k - 1] = b;
    }
    links = step.after;
  }
  // Each variable's result kept, so a long chain costs only its texts;
  // worked out with a stack of its own, as a chain of thousands of steps
  // would overflow the browser's.
  const memo = steps.map(() => new Map());
  const nextStep = (at) => {
    let j = at;
    while (j < steps.length && !steps[j]) j++;
    return j;
  };
  const known = (name, at) => {
    const j = nextStep(at);
    if (j >= steps.length) return name;
    if (memo[j].has(name)) return memo[j].get(name);
    return steps[j].has(name) ? undefined : name;
  };
  const vars = (t, out) => {
    if (t.variable) out.push(t.name);
    else for (const a of t.args) vars(a, out);
    return out;
  };
  const text = (t, at) => (t.variable ? known(t.name, at) : t.args.length ? `${t.name}(${t.args.map((a) => text(a, at)).join(",")})` : t.name);
  const variable = (name, at) => {
    const work = [[name, at]];
    while (work.length) {
      const [n, a] = work[work.length - 1];
      if (known(n, a) !== undefined) {
        work.pop();
        continue;
      }
      const j = nextStep(a);
      const value = steps[j].get(n);
      const open = vars(value, []).filter((v) => known(v, j + 1) === undefined);
      if (open.length) {
        for (const v of open) work.push([v, j + 1]);
        continue;
      }
      memo[j].set(n, text(value, j + 1));
      work.pop();
    }
    return known(name, at);
  };
  const resolve = (t, at) => {
    for (const v of vars(t, [])) variable(v, at);
    return text(t, at);
  };
  const build = (n) => {
    let p = { goal: n[0], predicate: n[1], clause: -1, cotree: id, leftOut: false, body: [] };
    const a = n[2].find(solvedAnd);
    if (a) (p.clause = a[0]), (p.body = a[1].map(build));
    for (const l of (links.get(n) || []).slice().reverse()) {
      const t = readPrinted(strings[l.goal]);
      p = { ...l, leftOut: true, text: t ? resolve(t, l.step) : strings[l.goal], body: [p] };
    }
    return p;
  };
  return build(roots[roots.length - 1]);
}

// The proof as nested lists that open and close (details elements), each
// goal with the clause applied to it; a click on a clause shows it in the
// program. `show(clause)` marks a clause; `name(clause)` labels it.
export function proofElement(trace, id, { show, name }) {
  const root = proofOf(trace, id);
  const wrap = document.createElement("div");
  wrap.className = "proof";
  wrap.id = "proof";
  // Twelve levels open at first, and twelve more below a goal opened by
  // hand; what lies deeper is made only when it is opened, so a proof of
  // thousands of steps shows at once.
  const LEVELS = 12;
  const node = (p, depth, until) => {
    const query = p.predicate < 0;
    const item = document.createElement(p.body.length ? "details" : "div");
    item.className = "proof-goal" + (p.leftOut && !query ? " left-out" : "");
    const line = document.createElement(p.body.length ? "summary" : "span");
    const goal = document.createElement("code");
    goal.textContent = query ? "?-" : p.leftOut ? p.text : trace.strings[p.goal];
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
      at.textContent = `left out after #${p.cotree}`;
      at.title = `the copies of co-tree #${p.cotree} left this goal out (its body goal took its place); shown with the bindings of the later co-trees`;
      line.append(at);
    }
    item.append(line);
    const body = (limit) => {
      for (const b of p.body) item.append(node(b, depth + 1, limit));
    };
    if (p.body.length && depth < until) {
      item.open = true;
      body(until);
    } else if (p.body.length) {
      item.addEventListener("toggle", () => item.open && item.childElementCount === 1 && body(depth + 1 + LEVELS));
    }
    return item;
  };
  wrap.append(node(root, 0, LEVELS));
  return wrap;
}
