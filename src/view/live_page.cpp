/*
 * Builds the page that steers a running search: fixed markup and script in two constants, with the
 * escaped title set between them. In the browser, the script opens the event stream, and each
 * state that arrives goes through show, which updates the status line, the question and the
 * buttons, then leaves it to refresh to decide whether a new snapshot is due. A button just posts
 * its request; the view moves when a later state arrives. The token in the page's own address is
 * passed on with every request.
 */
#include "view/live_page.h"

namespace zelko::view {

namespace {

// The controls post to the server; the recorded page below is shown in one
// of two frames, the other loading the next snapshot, so the view never
// blanks. A snapshot is loaded at most once per twice the time the last one
// took (and at most four times a second): a fast search cannot flood the
// browser, and the controls stay responsive between loads.
constexpr const char kHead[] = R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<link rel="icon" href="data:,">
<title>zelko-view live: )";

// The raw string ends at the first closing parenthesis followed directly by a double quote, so the
// script must not hold that pair. In refresh, loading allows one load at a time and latest keeps
// just the newest state, so states that arrive during a load are passed over and the refresh at
// the end of onload picks up the last. A load of 400 ms sets gap to 800, one of 50 ms leaves it at
// 250. The frames swap only in onload, so the old view stays until the new one is there. A nonzero
// timer means a refresh is already planned.
constexpr const char kBody[] = R"(</title>
<style>
body { margin: 0; height: 100vh; display: flex; flex-direction: column; font: 13px/1.4 system-ui, sans-serif; color: #222; }
#live { display: flex; flex-wrap: wrap; gap: 6px 10px; align-items: center; padding: 6px 12px; border-bottom: 1px solid #ccd; background: #f3f7fb; }
#live input { width: 6em; }
#question { background: #f4ecfb; border: 1px solid #8e44ad; padding: 2px 8px; border-radius: 4px; }
#question code { font-family: ui-monospace, monospace; }
#frames { flex: 1; position: relative; min-height: 0; }
#frames iframe { position: absolute; inset: 0; width: 100%; height: 100%; border: 0; }
#frames iframe.hidden { visibility: hidden; }
</style></head><body>
<div id="live" role="toolbar" aria-label="search controls">
<strong>live</strong>
<button id="step" title="one expansion">step</button>
<button id="solution">run to solution</button>
<input id="n" type="number" min="1" value="100" aria-label="steps to run"><button id="run">run steps</button>
<button id="pause">pause</button>
<span id="status" role="status"></span>
<span id="question" hidden>coinductive goal <code id="goal"></code> <button id="unfold">unfold</button> <button id="stop">stop</button></span>
<a id="save" href="#">save</a>
</div>
<div id="frames"><iframe id="f0" title="search"></iframe><iframe id="f1" class="hidden" title="search"></iframe></div>
<script>
"use strict";
const token = new URLSearchParams(location.search).get("token") || "";
const url = (p, extra = "") => `${p}?token=${encodeURIComponent(token)}${extra}`;
const $ = (id) => document.getElementById(id);
async function post(p, extra) {
  try {
    const r = await fetch(url(p, extra), { method: "POST" });
    if (!r.ok) $("status").textContent = (await r.text()).trim();
  } catch (e) {
    $("status").textContent = "the search has ended";
  }
}
$("step").onclick = () => post("step");
$("solution").onclick = () => post("solution");
$("run").onclick = () => post("step", "&n=" + Math.max(1, Math.floor(Number($("n").value) || 1)));
$("pause").onclick = () => post("pause");
$("unfold").onclick = () => post("answer", "&a=unfold");
$("stop").onclick = () => post("answer", "&a=stop");
$("save").href = url("page", "&save=1");
const frames = [$("f0"), $("f1")];
let front = 0, shown = -1, loading = false, latest = null, gap = 250, last = -1e9, timer = 0;
function refresh() {
  timer = 0;
  if (loading || !latest || latest.version === shown) return;
  const wait = last + gap - performance.now();
  if (wait > 0) {
    timer = setTimeout(refresh, wait);
    return;
  }
  loading = true;
  const s = latest, back = frames[1 - front], t0 = performance.now();
  back.onload = () => {
    loading = false;
    last = performance.now();
    gap = Math.max(250, 2 * (last - t0));
    back.classList.remove("hidden");
    frames[front].classList.add("hidden");
    front = 1 - front;
    shown = s.version;
    document.body.dataset.shown = String(s.version);
    refresh();
  };
  // The newest of the snapshot, which may hold more than s says, with the
  // sources left by expansions shown if they were in the frame on show.
  const shownBox = frames[front].contentDocument?.getElementById("show-leftovers");
  back.src = url("page", "&v=" + s.version) + "#cotree=last" + (shownBox?.checked ? "&leftovers=1" : "");
}
function show(s) {
  latest = s;
  const doing = s.done ? "search ended" : s.question ? "waiting for an answer" : s.running ? "running" : "paused";
  $("status").textContent = `${s.cotrees} co-trees · ${s.expansions} expansions · ${s.solutions} solutions · ${doing}`;
  $("question").hidden = !s.question;
  if (s.question) {
    const m = /^expand coinductive node (.*?) in /.exec(s.question);
    $("goal").textContent = m ? m[1] : s.question;
    $("question").title = s.question;
  }
  for (const b of ["step", "solution", "run", "pause"]) $(b).disabled = s.done;
  if (!timer) refresh();
}
const events = new EventSource(url("events"));
events.onmessage = (e) => show(JSON.parse(e.data));
events.onerror = () => { if (events.readyState === EventSource.CLOSED) $("status").textContent = "the search has ended"; };
</script>
</body></html>
)";

}  // namespace

std::string LivePage(const std::string& title) {
  std::string out = kHead;
  // Inside a title element only these two characters have a meaning: an unescaped "<" could begin
  // the closing tag and end the title early. The loop reads title and writes to out, so an
  // ampersand it has just written is not escaped a second time.
  for (char c : title) {
    if (c == '<') out += "&lt;";
    else if (c == '&') out += "&amp;";
    else out += c;
  }
  // kBody starts by closing the title element that kHead left open, so anything added between the
  // two becomes part of the title.
  out += kBody;
  return out;
}

}  // namespace zelko::view
