/*
 * Builds the dashboard as one HTML string with its style and script inline. In the browser, the
 * script opens the event stream at /api/events and fills the counts, sensor values, plots and
 * arena from its messages, while buttons and sliders send commands through api(), which turns an
 * error reply into an exception carrying the server's reason. Once a motor has been given power,
 * the active flag makes the page post a heartbeat every 300 ms; Stop all or a stopped_why from the
 * server clears it. Files, programs and mailboxes use plain requests, and the name and battery are
 * asked for again every 10 s.
 */
#include "server/dashboard_page.h"

#include "pages/arena_script.h"

namespace server {

namespace {

// The page, its style and its script in one: nothing is fetched from
// elsewhere. The plot is a canvas drawn by the script (the last 60 s); the
// arena is the picture the simulated brick draws, moved by the script the
// simulator's live page uses too.
constexpr const char* kPage = R"HTML(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>tarvik dashboard</title>
<meta name="viewport" content="width=device-width, initial-scale=1">
<style>
body{font-family:sans-serif;margin:1em;background:#f4f4f0;color:#222}
h1{font-size:1.3em;margin:0 0 .5em}
section{background:#fff;border:1px solid #ccc;border-radius:6px;padding:.6em;margin:.5em 0}
h2{font-size:1em;margin:0 0 .4em}
.row{display:flex;gap:.6em;flex-wrap:wrap;align-items:center}
.port{border:1px solid #ddd;padding:.4em;border-radius:4px}
canvas{background:#fafafa;border:1px solid #ddd}
button{padding:.3em .8em}
#stopall{background:#c62828;color:#fff;font-size:1.3em;padding:.5em 1.5em;border:0;border-radius:6px}
#drop{border:2px dashed #999;padding:1em;text-align:center}
#drop.over{background:#e3f2fd}
#why{color:#c62828;font-weight:bold}
table{border-collapse:collapse}td{padding:0 .6em}
.cols{display:flex;flex-wrap:wrap;gap:0 1em;align-items:flex-start}.cols>div{flex:1 1 30em;min-width:0}
#arena svg{display:block;width:100%;height:auto;max-height:70vh;border:1px solid #999}
</style></head><body>
<h1>Brick <span id="name">?</span> <small>battery <span id="battery">?</span> mV, <span id="state">connecting</span></small></h1>
<div class="cols"><div>
<section><h2>Motors</h2>
<div class="row">
<button id="stopall" title="space bar">Stop all</button>
<button id="forward" data-l="1" data-r="1">Forward &uarr;</button>
<button id="back" data-l="-1" data-r="-1">Back &darr;</button>
<button id="left" data-l="-1" data-r="1">Left &larr;</button>
<button id="right" data-l="1" data-r="-1">Right &rarr;</button>
<label>drive power <input id="drivepower" type="range" min="10" max="100" value="60"></label>
<span id="wheels">wheels on B (left) and C (right)</span>
</div>
<div class="row" id="motors"></div>
<div id="why"></div>
</section>
<section><h2>Sensors</h2><div class="row" id="ports"></div>
<a id="csv" href="#">CSV of the readings since the page opened</a></section>
</div><div>
<section id="arenapanel" hidden><h2>Arena</h2><div id="arena"></div><div id="pose">-</div></section>
<section><h2>Files</h2><div id="drop">Drop files here to upload, or <input type="file" id="upload" multiple></div>
<table id="files"></table></section>
<section><h2>Programs</h2><div class="row">running: <span id="running">?</span>
<input id="program" placeholder="name.rxe"><button id="start">Start</button><button id="stop">Stop</button></div></section>
<section><h2>Mailboxes</h2><div class="row">
box <input id="box" type="number" min="1" max="10" value="1" style="width:4em">
<input id="text" placeholder="message"><button id="send">Send</button><button id="receive">Receive</button>
<span id="message"></span></div></section>
</div></div>
<script>
)HTML";

// After the shared arena script (pages/arena_view.js).
constexpr const char* kScript = R"HTML(
"use strict";
const $=id=>document.getElementById(id);
const kinds=["none","touch","sound","light","light_lamp_on","ultrasonic"];
const history={1:[],2:[],3:[],4:[]};const rows=[];let active=false;
async function api(method,path,body,raw){
  const o={method,headers:{}};
  if(body!==undefined){if(raw){o.body=body}else{o.body=JSON.stringify(body);o.headers["Content-Type"]="application/json"}}
  const r=await fetch(path,o);const t=r.headers.get("Content-Type")||"";
  const v=t.startsWith("application/json")?await r.json():await r.blob();
  if(!r.ok)throw new Error(v.error||r.status);return v}
const command=power=>power===0?{action:"brake"}:{power};
const said=e=>$("why").textContent=e.message;
function motor(port,power){active=active||power!==0;return api("POST","/api/motors/"+port,command(power)).catch(said)}
function stopAll(){active=false;return api("POST","/api/motors/stop",{})}
for(const p of "ABC"){const d=document.createElement("div");d.className="port";
  d.innerHTML=p+' <input type="range" min="-100" max="100" value="0" id="power'+p+'"> <span id="count'+p+'">0</span>&deg;';
  $("motors").appendChild(d);$("power"+p).addEventListener("change",e=>motor(p,+e.target.value))}
for(let n=1;n<=4;n++){const d=document.createElement("div");d.className="port";
  d.innerHTML=n+' <select id="kind'+n+'">'+kinds.map(k=>"<option>"+k+"</option>").join("")+'</select> <span id="value'+n+'">-</span><br><canvas id="plot'+n+'" width="240" height="80"></canvas>';
  $("ports").appendChild(d);$("kind"+n).addEventListener("change",e=>api("POST","/api/sensors/"+n,{kind:e.target.value}))}
// The wheels' motors: B and C, or those of the simulated robot in its arena.
const wheels={l:"B",r:"C"};
// Both wheels in one request, so they start (and stop) in one turn on the brick.
function drive(b,on){const p=+$("drivepower").value;active=active||on;
  return api("POST","/api/motors",{[wheels.l]:command(on?p*b.dataset.l:0),[wheels.r]:command(on?p*b.dataset.r:0)}).catch(said)}
for(const id of ["forward","back","left","right"]){const b=$(id);
  b.addEventListener("mousedown",()=>drive(b,true));b.addEventListener("mouseup",()=>drive(b,false));
  b.addEventListener("click",e=>{if(e.detail===0){drive(b,true)}})}
$("stopall").addEventListener("click",stopAll);
const keys={ArrowUp:"forward",ArrowDown:"back",ArrowLeft:"left",ArrowRight:"right"};
document.addEventListener("keydown",e=>{if(e.target.tagName==="INPUT")return;
  if(e.code==="Space"){e.preventDefault();stopAll()}else if(keys[e.key]&&!e.repeat){e.preventDefault();drive($(keys[e.key]),true)}});
document.addEventListener("keyup",e=>{if(keys[e.key])drive($(keys[e.key]),false)});
setInterval(()=>{if(active)api("POST","/api/heartbeat",{}).catch(()=>{})},300);
function plot(n){const c=$("plot"+n),g=c.getContext("2d"),h=history[n];g.clearRect(0,0,c.width,c.height);
  if(!h.length)return;const now=h[h.length-1][0];let lo=Math.min(...h.map(x=>x[1])),hi=Math.max(...h.map(x=>x[1]));if(hi===lo){hi=lo+1}
  g.strokeStyle="#1565c0";g.beginPath();h.forEach(([t,v],i)=>{const x=c.width-(now-t)/60000*c.width,y=c.height-4-(v-lo)/(hi-lo)*(c.height-8);
  i?g.lineTo(x,y):g.moveTo(x,y)});g.stroke();c.dataset.points=h.length}
// ?updates=N closes the stream after N updates (a screenshot, a test).
const limit=+new URLSearchParams(location.search).get("updates")||0;let seen=0;
const events=new EventSource("/api/events");
events.onopen=()=>$("state").textContent="connected";
events.onerror=()=>$("state").textContent="connection lost, trying again";
// The arena panel shows only for a simulated brick in an arena.
let arena=null,lastPose=null;
const whole=v=>String(Math.round(v));  // never "-0"
function showPose(p){lastPose=p;
  if(p.left&&p.right&&(p.left!==wheels.l||p.right!==wheels.r)){wheels.l=p.left;wheels.r=p.right;
    $("wheels").textContent="wheels on "+p.left+" (left) and "+p.right+" (right)"}
  if(!arena)return;arena.show(p);
  $("pose").textContent="x "+whole(p.x)+" mm, y "+whole(p.y)+" mm, heading "+whole(p.heading)+"\u00b0"+(p.blocked?", stalled against something":"")}
fetch("/api/arena").then(r=>r.ok?r.text():null).then(t=>{if(!t)return;
  $("arena").innerHTML=t.replace(/^<\?xml[^>]*>\s*/,"");arena=arenaView($("arena").querySelector("svg"));
  $("arenapanel").hidden=false;if(lastPose)showPose(lastPose)}).catch(()=>{});
events.onmessage=m=>{const s=JSON.parse(m.data);if(!s.rotation)return;if(s.pose)showPose(s.pose);
  for(const p of "ABC")$("count"+p).textContent=s.rotation[p]??"?";
  $("why").textContent=s.stopped_why||"";if(s.stopped_why)active=false;
  for(let n=1;n<=4;n++){const v=s.sensors[n],k=$("kind"+n);$("value"+n).textContent=v??"-";
    if(document.activeElement!==k)k.value=(s.kinds||{})[n]||"none";
    if(v!==undefined&&v!==null){history[n].push([s.t_ms,v]);while(history[n].length&&history[n][0][0]<s.t_ms-60000)history[n].shift();
      rows.push([s.t_ms,n,(s.kinds||{})[n]||"",v])}plot(n)}
  if(limit&&++seen>=limit){events.close();$("state").textContent="connected";document.body.dataset.updates=seen}};
$("csv").addEventListener("click",e=>{e.preventDefault();
  const text="time_ms,port,kind,value\n"+rows.map(r=>r.join(",")).join("\n")+"\n";
  const a=document.createElement("a");a.href=URL.createObjectURL(new Blob([text],{type:"text/csv"}));a.download="readings.csv";a.click()});
async function files(){const l=await api("GET","/api/files");$("files").innerHTML="";
  for(const f of l.files){const r=$("files").insertRow();r.insertCell().textContent=f.name;r.insertCell().textContent=f.size+" bytes";
    const d=r.insertCell(),a=document.createElement("a");a.textContent="download";a.href="/api/files/"+encodeURIComponent(f.name);a.download=f.name;d.appendChild(a);
    const x=document.createElement("button");x.textContent="delete";x.onclick=()=>api("DELETE","/api/files/"+encodeURIComponent(f.name)).then(files);r.insertCell().appendChild(x)}}
async function upload(list){for(const f of list){await api("POST","/api/files/"+encodeURIComponent(f.name),await f.arrayBuffer(),true).catch(e=>alert(f.name+": "+e.message))}files()}
$("upload").addEventListener("change",e=>upload(e.target.files));
const drop=$("drop");drop.addEventListener("dragover",e=>{e.preventDefault();drop.className="over"});
drop.addEventListener("dragleave",()=>drop.className="");
drop.addEventListener("drop",e=>{e.preventDefault();drop.className="";upload(e.dataTransfer.files)});
async function running(){const r=await api("GET","/api/programs");$("running").textContent=r.running||"none"}
$("start").onclick=()=>api("POST","/api/programs/"+encodeURIComponent($("program").value),{}).then(running).catch(e=>alert(e.message));
$("stop").onclick=()=>api("DELETE","/api/programs").then(running).catch(e=>alert(e.message));
$("send").onclick=()=>api("POST","/api/messages/"+$("box").value,{text:$("text").value}).catch(e=>alert(e.message));
$("receive").onclick=()=>api("GET","/api/messages/"+$("box").value).then(m=>$("message").textContent=m.text).catch(e=>$("message").textContent=e.message);
async function info(){try{const i=await api("GET","/api/info");$("name").textContent=i.name;$("battery").textContent=i.battery_mv}catch(e){$("state").textContent=e.message}}
info();files().catch(()=>{});running().catch(()=>{});setInterval(info,10000);
</script></body></html>
)HTML";

}  // namespace

// The script depends on the field names of the server's JSON. A message without rotation is
// ignored, which covers the "{}" sent before the first reading. A null sensor value shows as "-"
// and is kept out of the plot and the CSV. Plots scale by t_ms differences: on the 240 wide canvas
// a point 15 s older than the newest lies at 240 - 15000/60000*240 = 180. Vertically the lowest
// value sits at 76 and the highest at 4; when both are equal the upper bound is raised by 1, so
// the division by their difference stays defined.
const std::string& dashboard_page() {
  // The order of the three pieces matters: kPage ends inside an open script element, the arena
  // script then goes in, and kScript, which calls arenaView, follows and closes the element and
  // the page. The static is built on the first call, and C++ makes threads that arrive meanwhile
  // wait for it. Whatever is added here has to stay inline or come from this server, since the
  // content policy sent with the page admits no other source.
  static const std::string page = std::string(kPage) + pages::arena_script() + kScript;
  // The string lives until the program ends and is not changed after it is built, so callers may
  // keep the reference and read it from several threads. Nothing about the brick or the browser is
  // in it; the script asks for that later. For example, pressing Left at drive power 60 posts
  // {"B":{"power":-60},"C":{"power":60}} to /api/motors, and releasing the button posts
  // {"action":"brake"} for both wheels. B and C give way to the motors named in a pose once one
  // arrives.
  return page;
}

}  // namespace server
