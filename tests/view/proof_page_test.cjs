// node proof_page_test.cjs ZELKO_VIEW NODE_MODULES SOURCE_DIR OUT_DIR
// What the page says about one co-tree, in headless Chromium: a solution's
// whole proof, with the clause applied at every goal, the goals that the
// co-trees' copies left out included with their later bindings (the same
// proof as -format dot -proof); why an unsolvable co-tree fails, its dead goal marked with its
// clauses' heads; zelko's warnings; and an unguarded program's path, each
// entry a link to its clause. Screenshots are left in OUT_DIR.
"use strict";
const { spawnSync } = require("child_process");
const fs = require("fs");
const path = require("path");
const assert = require("assert");

const [view, nodeModules, src, out] = process.argv.slice(2);
const { launch } = require("./chromium.cjs");
fs.mkdirSync(out, { recursive: true });

function run(args) {
  return spawnSync(view, args, { cwd: src, encoding: "utf8", maxBuffer: 1 << 28 });
}
function page(name, args) {
  const file = path.join(out, name + ".html");
  const r = run([...args, "-o", file]);
  assert.strictEqual(r.status, 0, r.stderr);
  return { file, trace: JSON.parse(run([...args, "-format", "json"]).stdout) };
}

// The clauses of -format dot -proof's cluster for co-tree id, in the
// order of its goals (depth first), as "goal clause" lines.
function dotProof(args, id) {
  const dot = run([...args, "-format", "dot", "-proof"]).stdout;
  const cluster = dot.split(" subgraph ").find((c) => c.startsWith(`cluster_${id} `));
  const labels = new Map([...cluster.matchAll(/ (s\d+_\d+) \[shape=(box|ellipse)[^\]]*label="((?:[^"\\]|\\.)*)"/g)].map((m) => [m[1], { shape: m[2], text: m[3].split("\\n")[0] }]));
  const lines = [];
  for (const m of cluster.matchAll(/ (s\d+_\d+) -> (s\d+_\d+);/g)) {
    const [from, to] = [labels.get(m[1]), labels.get(m[2])];
    if (from.shape === "box" && to.shape === "ellipse") lines.push(`${from.text} ${to.text}`);
  }
  return lines;
}

// The proof on the page, as "goal clause" lines, depth first.
const pageProof = (tab) =>
  tab.$$eval("#proof .proof-goal", (goals) =>
    goals
      .map((g) => {
        const line = g.querySelector(":scope > summary, :scope > span");
        const button = line.querySelector(".proof-clause");
        return button ? `${line.querySelector("code").textContent} ${button.textContent}` : null;
      })
      .filter((x) => x),
  );

// The proof on the page as a tree: { goal, clause, body }.
const proofTree = (tab) =>
  tab.$eval("#proof > .proof-goal", (root) => {
    const read = (g) => {
      const line = g.querySelector(":scope > summary, :scope > span");
      const b = line.querySelector(".proof-clause");
      return { goal: line.querySelector("code").textContent, clause: b ? Number(b.dataset.clause) : -1, body: [...g.querySelectorAll(":scope > .proof-goal")].map(read) };
    };
    return read(root);
  });

// Terms of the program text and of printed goals: name(arg, ...).
function readTerm(s) {
  let at = 0;
  const term = () => {
    const m = /^\s*("[^"]*"|[^(),\s]*)\s*/.exec(s.slice(at));
    at += m[0].length;
    const t = { name: m[1].replace(/^"(.*)"$/, "$1"), args: [] };
    if (s[at] === "(") {
      at++;
      do t.args.push(term());
      while (s[at++] === ",");
      while (/\s/.test(s[at] || "")) at++;
    }
    return t;
  };
  return term();
}
// A clause's variables (capitalised names) bound so that it reads as the
// goal; a goal's own variables (v17) are as any other name here.
function bindsTo(pattern, goal, b) {
  if (/^[A-Z_]/.test(pattern.name) && !pattern.args.length) {
    const text = JSON.stringify(goal);
    if (b.has(pattern.name)) return b.get(pattern.name) === text;
    b.set(pattern.name, text);
    return true;
  }
  return pattern.name === goal.name && pattern.args.length === goal.args.length && pattern.args.every((a, i) => bindsTo(a, goal.args[i], b));
}
// Every step of the proof applies its clause: the goal is an instance of
// the clause's head and its body goals of the clause's body, under one
// binding of the clause's variables.
function checkDerivation(trace, p, where) {
  const bytes = Buffer.from(trace.program.text, "utf8");
  const walk = (n) => {
    if (n.clause < 0) {
      assert.strictEqual(n.goal, "?-", `${where}: ${n.goal} has no clause`);
    } else {
      const c = trace.clauses[n.clause];
      const text = bytes.subarray(c.start, c.end).toString("utf8").replace(/\.\s*$/, "");
      const [head, body = ""] = text.split(":-");
      const goals = body.trim() ? readTerm(`b(${body})`).args : [];
      const b = new Map();
      assert.ok(bindsTo(readTerm(head), readTerm(n.goal), b), `${where}: ${n.goal} is no instance of ${head}`);
      assert.strictEqual(n.body.length, goals.length, `${where}: ${n.goal} by ${text}`);
      goals.forEach((g, i) => assert.ok(bindsTo(g, readTerm(n.body[i].goal), b), `${where}: ${n.body[i].goal} under ${n.goal} is not ${text}'s body`));
    }
    n.body.forEach(walk);
  };
  walk(p);
}

async function open(tab, file, id) {
  await tab.goto("about:blank");
  await tab.goto(`file://${file}#cotree=${id}`);
  await tab.waitForSelector("body[data-ready='1']");
  assert.strictEqual(await tab.getAttribute("body", "data-selected"), String(id));
}

(async () => {
  const browser = await launch(nodeModules);
  try {
    const tab = await browser.newPage({ viewport: { width: 1400, height: 900 } });
    const errors = [];
    tab.on("pageerror", (e) => errors.push(e.message));

    // Every solution's proof: a clause at every goal, as the DOT says.
    // p(X, b) is left out once r(Y) is settled: its Y is bound only in
    // the query, its X only in its body goal.
    const shared = path.join(out, "shared.pl");
    fs.writeFileSync(shared, "p(X, Y) :- q(X).\nq(a).\nr(b).\n");
    const cases = [
      {
        name: "bound elsewhere",
        args: [shared, "p(X, Y), r(Y)"],
        proofs: [["p(a,b) p/2 #1", "q(a) q/1 #1", "r(b) r/1 #1"]],
      },
      {
        name: "family",
        args: ["examples/family.pl", "grandparent(tom, C)"],
        proofs: [["grandparent(tom,ann) grandparent/2 #1", "parent(tom,bob) parent/2 #1", "parent(bob,ann) parent/2 #3"],
                 ["grandparent(tom,pat) grandparent/2 #1", "parent(tom,bob) parent/2 #1", "parent(bob,pat) parent/2 #4"]],
      },
      {
        name: "family two goals",
        args: ["examples/family.pl", "parent(P, C), female(C)"],
        clauses: [["parent/2 #2", "female/1 #1"], ["parent/2 #4", "female/1 #3"], ["parent/2 #3", "female/1 #2"]],
      },
      {
        // Each solution's co-tree holds one goal; its proof, one per step.
        name: "lists append",
        args: ["examples/lists.pl", "append(X, Y, cons(a, cons(b, nil)))"],
        clauses: [["append/3 #1"], ["append/3 #2", "append/3 #1"], ["append/3 #2", "append/3 #2", "append/3 #1"]],
      },
      {
        name: "lists reverse",
        args: ["examples/lists.pl", "reverse(cons(a, cons(b, cons(c, nil))), R)"],
        clauses: [["reverse/2 #1", "rev/3 #2", "rev/3 #2", "rev/3 #2", "rev/3 #1"]],
      },
      // Left recursion, two goals to a body, under both selection rules:
      // the derivations checked against the program only.
      { name: "graph", args: ["-maxsubstitutions", "6", "examples/graph.pl", "path(a, d, N)"] },
      { name: "graph determinate", args: ["-select", "determinate", "-maxsubstitutions", "6", "examples/graph.pl", "path(a, Y, N)"] },
      { name: "nat", args: ["-solutions", "6", "examples/nat.pl", "nat(X)"] },
    ];
    for (const c of cases) {
      const { file, trace } = page(c.name.replace(/ /g, "-"), c.args);
      const want = c.proofs || c.clauses;
      if (want) assert.strictEqual(trace.solutions.length, want.length, c.name);
      else assert.ok(trace.solutions.length >= 2, c.name);
      for (const [k, id] of trace.solutions.entries()) {
        await open(tab, file, id);
        const shown = await pageProof(tab);
        assert.deepStrictEqual(shown, dotProof(c.args, id), `${c.name} #${id}: page and DOT`);
        if (c.proofs) assert.deepStrictEqual(shown, c.proofs[k], `${c.name} #${id}`);
        else if (c.clauses) assert.deepStrictEqual(shown.map((l) => l.replace(/^.* (\S+ #\d+)$/, "$1")), c.clauses[k], `${c.name} #${id}`);
        checkDerivation(trace, await proofTree(tab), `${c.name} #${id}`);
        // Every goal of the proof has its clause: none is without.
        assert.strictEqual(await tab.$$eval("#proof .proof-clause", (b) => b.filter((x) => x.textContent === "no clause").length), 0);
      }
      if (c.name === "lists append") {
        // The goals that copies left out say where they stood; a click on
        // a clause shows it in the program.
        const left = await tab.$$eval("#proof .left-out > summary .info", (s) => s.map((x) => x.textContent));
        assert.strictEqual(left.length, 2, left.join());
        // With the bindings the later co-trees made.
        assert.deepStrictEqual(await pageProof(tab), [
          "append(cons(a,cons(b,nil)),nil,cons(a,cons(b,nil))) append/3 #2",
          "append(cons(b,nil),nil,cons(b,nil)) append/3 #2",
          "append(nil,nil,nil) append/3 #1",
        ]);
        await tab.click("#proof .proof-clause >> nth=0");
        assert.strictEqual(await tab.getAttribute(".clause.picked", "title"), "append/3 clause 2");
        await tab.screenshot({ path: path.join(out, "proof.png") });
      }
    }

    // Unsolvable co-trees: the goal that ran out, marked, with its clauses.
    const misspelt = path.join(out, "misspelt.pl");
    fs.writeFileSync(misspelt, "father(F, C) :- parnt(F, C), male(F).\nparent(tom, bob).\nmale(tom).\n");
    const m = page("misspelt", [misspelt, "father(tom, X)"]);
    assert.strictEqual(m.trace.cotrees[0].status, "unsolvable");
    await open(tab, m.file, 0);
    assert.deepStrictEqual(await tab.$$eval("#andor .node.or.dead .goal-text", (t) => t.map((x) => x.textContent)), ["parnt(tom,v" + /parnt\(tom,v(\d+)\)/.exec(m.trace.strings.join(" "))[1] + ")"]);
    assert.match(await tab.textContent("#failure"), /no clause left for parnt\(tom,v\d+\)\s*parnt\/2 has no clauses/);
    assert.match(await tab.textContent("#warnings"), /misspelt\.pl:1:17: warning: no clause for parnt\/2; did you mean parent\/2\?/);
    await tab.screenshot({ path: path.join(out, "misspelt.png") });

    // Heads that do not unify (liz has no children), and candidates tried
    // in the siblings when the co-tree is the source left by the expansion.
    const f = page("family-grandparent", ["examples/family.pl", "grandparent(tom, C)"]);
    const liz = f.trace.cotrees.find((c) => c.status === "unsolvable" && c.parent === 0 && c.clause === 1);
    await open(tab, f.file, liz.id);
    assert.match(await tab.textContent("#andor .node.or.dead .goal-text"), /^parent\(liz,v\d+\)$/);
    const rows = await tab.$$eval("#failure li", (l) => l.map((x) => x.textContent));
    assert.strictEqual(rows.length, 5);
    for (const r of rows) assert.match(r, /^parent\/2 #\d parent\(\w+, \w+\): head does not unify$/);
    const l = page("lists", ["examples/lists.pl", "append(X, Y, cons(a, cons(b, nil)))"]);
    const rest = l.trace.cotrees.find((c) => c.status === "unsolvable" && c.parent === 0);
    await open(tab, l.file, rest.id);
    const siblings = l.trace.cotrees.filter((c) => c.parent === 0 && c.candidate >= 0).map((c) => c.id);
    assert.deepStrictEqual(await tab.$$eval("#failure li", (l) => l.map((x) => x.textContent.replace(/^.*: /, ""))), siblings.map((s) => `tried in co-tree #${s}`));
    await tab.click("#failure li a >> nth=1");
    assert.strictEqual(await tab.getAttribute("body", "data-selected"), String(siblings[1]));

    // An unguarded program: each entry of the path goes to its clause.
    const unguarded = path.join(out, "unguarded.html");
    assert.strictEqual(run(["examples/unguarded.pl", "ancestor(tom, X)", "-o", unguarded]).status, 1);
    await tab.goto("file://" + unguarded);
    await tab.waitForSelector("body[data-ready='1']");
    const entries = await tab.$$eval("#verdict .path .path-clause", (b) => b.map((x) => x.textContent));
    assert.deepStrictEqual(entries, Array(3).fill("ancestor/2 #2, line 29"));
    await tab.click("#verdict .path .path-clause >> nth=2");
    assert.strictEqual(await tab.getAttribute(".clause.picked", "title"), "ancestor/2 clause 2");
    assert.ok(await tab.$eval(".clause.picked", (e) => { const r = e.getBoundingClientRect(), p = e.closest("pre").getBoundingClientRect(); return r.top >= p.top && r.bottom <= p.bottom; }));
    assert.deepStrictEqual(errors, []);
  } finally {
    await browser.close();
  }
  console.log("proof page test passed");
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
