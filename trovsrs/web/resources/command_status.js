// The page of one command: polls "command_status" about once a second and shows the scanned files and
// space, the results and the errors as they grow. In the reply "files" counts scanned files.
(function () {
  "use strict";

  var PERIOD_MS = 1000;

  function commandTable() { return document.getElementById("command"); }

  function chipClass(status) {
    switch (status) {
      case "1": return "ready";
      case "11": return "active";
      case "14": return "pending";
      case "0": case "24": return "error";
      case "17": case "22": return "warning";
      case "10": return "idle";
      default: return "ask";
    }
  }

  function apply(root) {
    var stime = document.getElementById("stime");
    if (stime && root.getAttribute("stime")) stime.textContent = root.getAttribute("stime");
    var table = document.getElementById("status");
    if (!table || table.rows.length < 6) return;
    var status = root.getAttribute("tstatus");
    var cell = table.rows[0].cells[1];
    while (cell.firstChild) cell.removeChild(cell.firstChild);
    var chip = document.createElement("span");
    chip.className = "chip " + chipClass(status);
    chip.textContent = root.textContent;
    cell.appendChild(chip);
    if (status === "11") {
      var bar = document.createElement("span");
      bar.className = "progress";
      cell.appendChild(bar);
    }
    var values = ["files", "space", "rcount", "rspace", "errors"];
    for (var k = 0; k < values.length; k++) table.rows[k + 1].cells[1].textContent = root.getAttribute(values[k]);
    var picture = document.getElementById("command_picture");
    if (picture) {
      var name = status === "11" ? "active_64px.gif" : status === "14" ? "pending_64px.gif" : "trovix_64px.png";
      if (picture.getAttribute("src") !== "resources/" + name) picture.setAttribute("src", "resources/" + name);
    }
  }

  // The session ended, or (gone) the command was deleted: figures that no longer change would mislead.
  function sessionEnded(gone) {
    document.body.classList.add("session_ended");
    if (document.getElementById("session_ended")) return;
    var box = document.createElement("div");
    box.id = "session_ended";
    box.className = "error_message";
    var text = document.createElement("p");
    if (gone) {
      text.textContent = "This command no longer exists.";
    } else {
      text.appendChild(document.createTextNode("The session has ended. Please "));
      var login = document.createElement("a");
      login.setAttribute("href", "login");
      login.textContent = "log in again";
      text.appendChild(login);
      text.appendChild(document.createTextNode("."));
    }
    box.appendChild(text);
    var table = document.querySelector("table.command_status");
    table.parentNode.insertBefore(box, table);
  }

  function poll() {
    var sid = window.Trovix ? window.Trovix.sessionId() : "";
    var table = commandTable();
    var cid = table ? table.getAttribute("cid") : "";
    if (!sid || !/^[0-9]+$/.test(cid || "")) return;
    var request = new XMLHttpRequest();
    request.open("GET", "command_status?sid=" + sid + "&cid=" + cid, true);
    request.timeout = 10000;
    request.onload = function () {
      var xml = request.responseXML;
      var root = xml && xml.documentElement;
      if (request.status !== 200 || !root || root.nodeName !== "command") {
        sessionEnded(request.status === 404);
        return;
      }
      apply(root);
      window.setTimeout(poll, PERIOD_MS);
    };
    request.onerror = request.ontimeout = function () { window.setTimeout(poll, PERIOD_MS); };
    request.send();
  }

  window.scheduleCommandStatusUpdate = function () {
    if (commandTable()) window.setTimeout(poll, PERIOD_MS);
  };
  document.addEventListener("DOMContentLoaded", window.scheduleCommandStatusUpdate);
})();
