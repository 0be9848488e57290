// Notes on the program shown above the views: zelko's warnings (goals that
// can never be solved), and for an unguarded program the path of clauses
// the check followed, each entry a link to its clause in the program text.

// Clause indices of the path's entries, "(name:number)" each, in order.
export function pathClauses(trace) {
  const out = [];
  for (const m of trace.guard.path.matchAll(/\(([^:()]*):(\d+)\)/g)) {
    const i = trace.clauses.findIndex((c) => c.predicate.startsWith(m[1] + "/") && c.number === Number(m[2]));
    out.push({ entry: m[0], clause: i });
  }
  return out;
}

// The 1-based line of a byte offset into the program text.
function lineOf(bytes, offset) {
  let line = 1;
  for (let i = 0; i < offset && i < bytes.length; i++) if (bytes[i] === 10) line++;
  return line;
}

// `show(clause)` marks a clause in the program text and scrolls to it.
export function pathElement(trace, show) {
  const list = document.createElement("ol");
  list.className = "path";
  const bytes = new TextEncoder().encode(trace.program.text);
  for (const { entry, clause } of pathClauses(trace)) {
    const li = document.createElement("li");
    if (clause < 0) {
      li.textContent = entry;
    } else {
      const c = trace.clauses[clause];
      const b = document.createElement("button");
      b.className = "path-clause";
      b.dataset.clause = String(clause);
      b.textContent = `${c.predicate} #${c.number}, line ${lineOf(bytes, c.start)}`;
      b.title = "show this clause in the program";
      b.addEventListener("click", () => show(clause));
      li.append(b);
    }
    list.append(li);
  }
  return list;
}

export function warningsElement(trace) {
  const warnings = trace.warnings || [];
  if (!warnings.length) return null;
  const box = document.createElement("div");
  box.className = "warnings";
  box.id = "warnings";
  for (const w of warnings) {
    const line = document.createElement("code");
    line.textContent = w;
    box.append(line);
  }
  return box;
}
