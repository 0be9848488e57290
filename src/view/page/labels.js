// Labels of the search tree at every zoom: drawn at one size on the screen,
// and only as many as fit. Row by row (the layout's nodes come level by
// level, left to right), a label is drawn where it clears the one before it;
// the selected and the current co-tree always get theirs, on a white ground.
const FONT = 11;
const CHAR = 6.7; // width of a character of the monospace font at FONT px
const GAP = 8;

function fits(row, left, right) {
  if (left < row.right + GAP) return false;
  row.right = right;
  return true;
}

// opts: nodes (the layout's, level by level), transform, width, height,
// radius (of a node on the screen), rowGap (screen pixels between levels),
// text(n) the number label or null for a node not drawn, query(n) the
// text under it, always (nodes whose labels are drawn whatever the room).
// Returns how many number labels it drew.
export function drawLabels(ctx, opts) {
  const { nodes, transform: t, width, height, radius, rowGap, text, query, always } = opts;
  // Rows too close for a line of text get none; the query needs a second.
  const numbers = rowGap >= FONT + 2 * radius + 4;
  const queries = rowGap >= 2 * (FONT + radius) + 10;
  ctx.font = `${FONT}px monospace`;
  ctx.textAlign = "center";
  ctx.fillStyle = "#222";
  let drawn = 0;
  const top = { right: -Infinity }, bottom = { right: -Infinity };
  let depth = -1;
  const margin = 200;
  const list = numbers || queries ? nodes : [];
  let prevX = -Infinity;
  for (let i = 0; i < list.length; i++) {
    const n = list[i];
    const x = t.applyX(n.x), y = t.applyY(n.y);
    if (n.depth !== depth) {
      depth = n.depth;
      top.right = bottom.right = prevX = -Infinity;
    }
    const before = prevX;
    prevX = x;
    if (x < -margin || x > width + margin || y < -20 || y > height + 40) continue;
    const label = text(n);
    if (label === null) continue;
    if (numbers && fits(top, x - (label.length * CHAR) / 2, x + (label.length * CHAR) / 2)) {
      ctx.fillText(label, x, y - radius - 3);
      drawn++;
    }
    if (queries) {
      // As much of the query as the room between its neighbours allows, at
      // least a few characters.
      const next = list[i + 1] && list[i + 1].depth === depth ? t.applyX(list[i + 1].x) : Infinity;
      const room = Math.min(80, Math.floor((2 * Math.min(x - before, next - x) - GAP) / CHAR));
      if (room < 6) continue;
      let q = query(n);
      if (q.length > room) q = q.slice(0, room - 1) + "…";
      if (fits(bottom, x - (q.length * CHAR) / 2, x + (q.length * CHAR) / 2)) ctx.fillText(q, x, y + radius + FONT + 1);
    }
  }
  for (const n of always) {
    const label = n && text(n);
    if (!label) continue;
    const x = t.applyX(n.x), y = t.applyY(n.y) - radius - 3;
    const w = label.length * CHAR + 6;
    ctx.fillStyle = "rgba(255,255,255,0.9)";
    ctx.fillRect(x - w / 2, y - FONT + 1, w, FONT + 3);
    ctx.fillStyle = "#000";
    ctx.fillText(label, x, y);
  }
  return drawn;
}
