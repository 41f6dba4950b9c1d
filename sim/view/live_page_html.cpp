/*
 * Joins fixed pieces of HTML, CSS and script with the values in LivePageParts into one page. A
 * piece may end inside an open element, where the value that follows belongs, and what comes next
 * closes it, so the order in live_page_html is part of the markup. In the browser, show fills the
 * table first from the embedded JSON and then from each event, so both must have the same form.
 */
#include "sim/view/live_page_html.h"

#include "pages/arena_script.h"

namespace sim {

namespace {

const char kHead[] = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>)";

// Wraps below the picture rather than clip or scroll sideways on a narrow
// window.
const char kStyle[] = R"(</title>
<style>
body { font-family: sans-serif; margin: 1em; display: flex; flex-wrap: wrap; gap: 1em 1.5em; align-items: flex-start; }
#arena { flex: 1 1 380px; min-width: 0; max-width: 1100px; }
#arena svg { display: block; width: 100%; height: auto; border: 1px solid #999; }
#side { flex: 0 1 18em; min-width: 14em; }
h1 { font-size: 1.4em; margin: 0 0 0.3em; overflow-wrap: anywhere; }
#where { margin: 0 0 0.5em; overflow-wrap: anywhere; }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; padding: 0.2em 0.6em; border-bottom: 1px solid #ddd; vertical-align: top; }
td { overflow-wrap: anywhere; }
</style>
</head>
<body data-updates="0">
<div id="arena">
)";

const char kSideHead[] = R"(</div>
<div id="side">
<h1>Simulated brick <span id="brick-name">)";

// The ids here are the ones the script's set looks up, with motorA to motorC made from 'motor' and
// the port letter; a missing one would make show fail on null. The script element opened at the
// end has a JSON type, so the browser keeps its text without running it.
const char kSideTable[] = R"(<p id="status">-</p>
<table>
<tr><th>Pose</th><td id="pose">-</td></tr>
<tr><th>Ultrasonic</th><td id="sonar">-</td></tr>
<tr><th>Touch</th><td id="touch">-</td></tr>
<tr><th>Light (lamp on)</th><td id="light">-</td></tr>
<tr><th>Light (lamp off)</th><td id="ambient">-</td></tr>
<tr><th>Sound</th><td id="sound">-</td></tr>
<tr><th>Motor A</th><td id="motorA">-</td></tr>
<tr><th>Motor B</th><td id="motorB">-</td></tr>
<tr><th>Motor C</th><td id="motorC">-</td></tr>
</table>
</div>
<script id="first-state" type="application/json">)";

// Ends the state's element and opens the one that runs. The arena script must come between this
// and kScript, whose first line calls arenaView.
const char kScriptStart[] = R"(</script>
<script>
)";

// After the shared arena script (pages/arena_view.js).
const char kScript[] = R"(
const arena = arenaView(document.querySelector('#arena svg'));
const set = (id, text) => { document.getElementById(id).textContent = text; };
const whole = (v) => String(Math.round(v));  // never "-0"
function show(s, live) {
  if (s.x !== undefined) {
    arena.show(s);
    set('pose', 'x ' + whole(s.x) + ' mm, y ' + whole(s.y) + ' mm, heading ' + whole(s.heading) + '\u00b0' +
        (s.blocked ? ', stalled against something' : ''));
  }
  if (s.name !== undefined) {
    set('brick-name', s.name);
    document.title = s.name + ' \u2013 Tarvik simulated brick';
  }
  const r = s.sensors;
  set('sonar', r.ultrasonic_cm === 255 ? 'nothing within 2.55 m' : r.ultrasonic_cm + ' cm');
  set('touch', r.touch ? 'pressed' : 'released');
  set('light', r.light_lamp_on + ' %');
  set('ambient', r.light_lamp_off + ' %');
  set('sound', r.sound + ' %');
  for (const m of s.motors)
    set('motor' + m.port, (m.on ? 'power ' + m.power : 'off') + ', ' + m.speed_dps + ' \u00b0/s, ' + m.tacho + '\u00b0');
  set('status', (live ? 'live, ' : '') + (s.t_ms / 1000).toFixed(1) + ' s since the brick started');
  if (live) document.body.dataset.updates = Number(document.body.dataset.updates) + 1;
  const page = document.documentElement;
  document.body.dataset.overflow = page.scrollWidth > page.clientWidth ? '1' : '0';
}
show(JSON.parse(document.getElementById('first-state').textContent), false);
// page?updates=N stops after N live updates: a still picture for tools that
// wait until the page has settled.
const limit = Number(new URLSearchParams(location.search).get('updates')) || 0;
const source = new EventSource('events');
source.onmessage = (e) => {
  show(JSON.parse(e.data), true);
  if (limit && Number(document.body.dataset.updates) >= limit) {
    source.close();
    set('status', 'stopped after ' + limit + ' updates');
  }
};
source.onerror = () => set('status', 'connection to the brick lost; trying again');
</script>
</body>
</html>
)";

// Text for HTML: markup characters escaped, bytes that are not printable
// ASCII shown as '?' (a brick's name is whatever a client set).
std::string html_text(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else if (c < ' ' || c > '~') out += '?';
    else out += c;
  }
  return out;
}

// JSON inside a script element: "</" would end the element early; "<\/" is
// the same JSON.
std::string script_json(const std::string& json) {
  std::string out;
  // The backslash goes in after '<' and the next turn adds the '/': "1</2" becomes "1<\/2". In
  // JSON a '<' stands only inside a string, where \/ is a valid escape for /, so the parsed value
  // does not change.
  for (std::size_t i = 0; i < json.size(); ++i) {
    out += json[i];
    if (json[i] == '<' && i + 1 < json.size() && json[i + 1] == '/') out += '\\';
  }
  return out;
}

}  // namespace

// Only the name and where are escaped as text. The picture goes in as markup, and the JSON gets
// script_json instead, since entities such as &lt; are not decoded inside a script element.
std::string live_page_html(const LivePageParts& parts) {
  const std::string name = html_text(parts.brick_name);
  std::string html = kHead + name + " &ndash; Tarvik simulated brick" + kStyle + parts.svg + kSideHead + name +
                     "</span></h1>\n";
  if (!parts.where.empty())
    html += "<p id=\"where\">Connect with <code>TARVIK_BRICKS=" + html_text(parts.where) + "</code></p>\n";
  return html + kSideTable + script_json(parts.first_state) + kScriptStart + pages::arena_script() + kScript;
}

}  // namespace sim
