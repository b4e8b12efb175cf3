// The status home page: polls "commands" about once a second and keeps the command rows current without
// a reload. A changed "cstatus" (commands added, removed, renamed or moved) rebuilds the rows; otherwise
// each row, found by its "cid" attribute and its "#ctrl_<cid>" link, takes its new values. In the reply
// "files" counts result files. A long list is shown a page at a time: the poll asks for the page shown
// ("cpage" and "crows" of the caption), and a change of the number of pages, of the page or of the
// commands on a page of several loads the page again, whose pager then counts them.
(function () {
  "use strict";

  var PERIOD_MS = 1000;
  var NO_TASK = "4294967295";

  function caption() { return document.getElementById("commands_status"); }

  // The page's session id; "NA" (a page without a session) and anything else never poll.
  function sessionId() {
    var c = caption();
    var sid = c ? c.getAttribute("sid") : "";
    return /^[0-9a-f]{32}$/.test(sid || "") ? sid : "";
  }

  function isActive(command) {
    var status = command.getAttribute("tstatus");
    return command.getAttribute("tid") !== NO_TASK &&
      (status === "10" || status === "11" || status === "12" || status === "14");
  }

  // "resources/ready_16px.png" -> "ready"
  function chipClass(icon) {
    var name = (icon || "").split("/").pop();
    return name.split("_")[0];
  }

  function fillStatusCell(cell, command) {
    while (cell.firstChild) cell.removeChild(cell.firstChild);
    var chip = document.createElement("span");
    chip.className = "chip " + chipClass(command.getAttribute("icon"));
    chip.textContent = command.textContent;
    cell.appendChild(chip);
    if (command.getAttribute("tstatus") === "11") {
      var bar = document.createElement("span");
      bar.className = "progress";
      cell.appendChild(bar);
    }
  }

  function setControl(link, command, sid) {
    var id = command.getAttribute("id");
    var active = isActive(command);
    link.setAttribute("href", (active ? "stop_command" : "start_command") + "?sid=" + sid + "&cid=" + id);
    var img = link.querySelector("img");
    if (img) {
      img.setAttribute("src", active ? "resources/stop_16px.png" : "resources/start_16px.png");
      img.setAttribute("title", active ? "Stop Command" : "Start Command");
    }
  }

  function updateRow(row, command, sid) {
    var cells = row.cells;
    if (cells.length < 8) return false;
    // A row whose figures did not change since the last reply is left alone: with thousands of commands
    // rewriting every row each second kept the page busy.
    var key = [command.getAttribute("icon"), command.getAttribute("tid"), command.getAttribute("tstatus"),
               command.textContent, command.getAttribute("files"), command.getAttribute("space"),
               command.getAttribute("errors")].join("\u0001");
    if (row.shownKey === key) return true;
    row.shownKey = key;
    var icon = cells[0].querySelector("img");
    if (icon) icon.setAttribute("src", command.getAttribute("icon"));
    fillStatusCell(cells[3], command);
    cells[4].textContent = command.getAttribute("files");
    cells[5].textContent = command.getAttribute("space");
    cells[6].textContent = command.getAttribute("errors");
    var link = document.getElementById("ctrl_" + command.getAttribute("id"));
    if (link) setControl(link, command, sid);
    return true;
  }

  // The name shortened as the server does for the page: its start and its end around "...".
  function shortName(name) {
    var chars = Array.from(name);
    if (chars.length <= 40) return name;
    return chars.slice(0, 20).join("") + "..." + chars.slice(chars.length - 17).join("");
  }

  function link(href, title, src, id) {
    var a = document.createElement("a");
    a.setAttribute("href", href);
    if (id) {
      a.className = "nf";
      a.id = id;
    }
    var img = document.createElement("img");
    img.setAttribute("align", "top");
    img.setAttribute("title", title);
    img.setAttribute("src", src);
    a.appendChild(img);
    return a;
  }

  var WIDTHS = ["28", null, "140", "100", "80", "100", "60", "64"];

  function buildRow(command, index, count, directories, sid) {
    var id = command.getAttribute("id");
    var row = document.createElement("tr");
    row.setAttribute("cid", id);
    row.className = count === 1 ? "qvr" : index === 0 ? "fr" : index === count - 1 ? "lr" : "nr";
    for (var k = 0; k < 8; k++) {
      var cell = row.insertCell(-1);
      if (index === 0 && WIDTHS[k]) cell.setAttribute("width", WIDTHS[k]);
    }
    row.cells[0].style.textAlign = "center";
    var icon = document.createElement("img");
    icon.setAttribute("align", "top");
    row.cells[0].appendChild(icon);
    var name = document.createElement("a");
    name.className = "nf";
    name.setAttribute("href", "command?sid=" + sid + "&cid=" + id);
    name.textContent = shortName(command.getAttribute("name"));
    row.cells[1].appendChild(name);
    row.cells[2].textContent = directories;
    var tools = row.cells[7];
    tools.appendChild(link("start_command?sid=" + sid + "&cid=" + id, "Start Command", "resources/start_16px.png",
                           "ctrl_" + id));
    tools.appendChild(link("edit_command?sid=" + sid + "&cid=" + id + "&mode=0", "Edit Command",
                           "resources/options_16px.png"));
    tools.appendChild(link("delete_command?sid=" + sid + "&cid=" + id, "Delete Command", "resources/delete_16px.png"));
    return row;
  }

  function rebuild(table, commands, sid) {
    var directories = {};
    var old = table.querySelectorAll("tr[cid]");
    for (var i = 0; i < old.length; i++) {
      if (old[i].cells.length > 2) directories[old[i].getAttribute("cid")] = old[i].cells[2].textContent;
    }
    var body = table.tBodies.length ? table.tBodies[0] : table;
    while (body.firstChild) body.removeChild(body.firstChild);
    for (var k = 0; k < commands.length; k++) {
      var id = commands[k].getAttribute("id");
      var row = buildRow(commands[k], k, commands.length, directories[id] || "", sid);
      body.appendChild(row);
      updateRow(row, commands[k], sid);
    }
  }

  // The pager under the list no longer counts right: other pages, another page, or (on a page of
  // several) another number of commands.
  function pagesChanged(c, root) {
    var pages = root.getAttribute("pages");
    if (pages === null || c.getAttribute("cpages") === null) return false;
    return pages !== c.getAttribute("cpages") || root.getAttribute("page") !== c.getAttribute("cpage") ||
      (pages !== "1" && root.getAttribute("ccount") !== c.getAttribute("ccount"));
  }

  // The page of the list the page shows, as the poll asks for it.
  function pageQuery() {
    var c = caption();
    var page = c.getAttribute("cpage"), rows = c.getAttribute("crows");
    if (!/^[0-9]+$/.test(page || "") || !/^[0-9]+$/.test(rows || "")) return "";
    return "&page=" + page + "&rows=" + rows;
  }

  function apply(root, sid) {
    var stime = document.getElementById("stime");
    if (stime && root.getAttribute("stime")) stime.textContent = root.getAttribute("stime");
    var commands = root.getElementsByTagName("command");
    var table = document.getElementById("commands_table");
    // The list appeared or went empty: the page's layout changes, so it is loaded again.
    if (!table !== (commands.length === 0)) {
      window.location.reload();
      return false;
    }
    if (!table) return true;
    var c = caption();
    if (pagesChanged(c, root)) {
      window.location.reload();
      return false;
    }
    var changed = c.getAttribute("cstatus") !== root.getAttribute("cstatus");
    // The rows by command id, read once: a lookup per command was a walk of the table per command.
    var rows = table.querySelectorAll("tr[cid]");
    var byId = {};
    for (var i = 0; i < rows.length; i++) byId[rows[i].getAttribute("cid")] = rows[i];
    for (var k = 0; !changed && k < commands.length; k++) {
      var row = byId[commands[k].getAttribute("id")];
      if (!row || !updateRow(row, commands[k], sid)) changed = true;
    }
    if (changed || rows.length !== commands.length) {
      rebuild(table, commands, sid);
      c.setAttribute("cstatus", root.getAttribute("cstatus"));
    }
    if (root.getAttribute("ccount") !== null) c.setAttribute("ccount", root.getAttribute("ccount"));
    return true;
  }

  // The session ended (or the reply is not ours): numbers that no longer change would mislead.
  function sessionEnded() {
    document.body.classList.add("session_ended");
    if (document.getElementById("session_ended")) return;
    var box = document.createElement("div");
    box.id = "session_ended";
    box.className = "error_message";
    var text = document.createElement("p");
    text.appendChild(document.createTextNode("The session has ended. Please "));
    var login = document.createElement("a");
    login.setAttribute("href", "login");
    login.textContent = "log in again";
    text.appendChild(login);
    text.appendChild(document.createTextNode("."));
    box.appendChild(text);
    var c = caption();
    c.parentNode.insertBefore(box, c.nextSibling);
  }

  function poll() {
    var sid = sessionId();
    if (!sid) return;
    var request = new XMLHttpRequest();
    request.open("GET", "commands?sid=" + sid + pageQuery(), true);
    request.timeout = 10000;
    request.onload = function () {
      var xml = request.responseXML;
      var root = xml && xml.documentElement;
      if (request.status !== 200 || !root || root.nodeName !== "commands") {
        sessionEnded();
        return;
      }
      if (apply(root, sid)) window.setTimeout(poll, PERIOD_MS);
    };
    // The server did not answer (restarting, network): keep asking.
    request.onerror = request.ontimeout = function () { window.setTimeout(poll, PERIOD_MS); };
    request.send();
  }

  window.scheduleCommandsUpdate = function () {
    if (sessionId()) window.setTimeout(poll, PERIOD_MS);
  };
  document.addEventListener("DOMContentLoaded", window.scheduleCommandsUpdate);
})();
