// The periodic job list: polls get_jobs_status and refreshes the Status cell of each row by its job id.
(function () {
  "use strict";

  var PERIOD_MS = 2000;

  function applyJobsStatus(xml) {
    var root = xml && xml.documentElement;
    if (!root || root.nodeName !== "jobs") return;
    var stime = document.getElementById("stime");
    if (stime && root.getAttribute("stime")) stime.textContent = root.getAttribute("stime");
    var table = document.getElementById("periodic_jobs");
    if (!table) return;
    var jobs = root.getElementsByTagName("job");
    for (var i = 0; i < jobs.length; i++) {
      var id = jobs[i].getAttribute("id");
      // Only a number goes into the selector.
      if (!/^[0-9]+$/.test(id || "")) continue;
      var cell = table.querySelector("tr[jid='" + id + "'] td.job_status");
      if (cell) cell.textContent = jobs[i].textContent;
    }
  }

  function updatePeriodicJobs() {
    var sid = window.Trovix ? window.Trovix.sessionId() : "";
    if (!sid || !document.getElementById("periodic_jobs")) return;
    var request = new XMLHttpRequest();
    request.open("GET", "get_jobs_status?sid=" + sid, true);
    request.onreadystatechange = function () {
      if (request.readyState !== 4) return;
      // An ended session answers with a page, not XML: nothing changes and the poll goes on.
      if (request.status === 200) applyJobsStatus(request.responseXML);
      schedulePeriodicJobsUpdate();
    };
    request.send(null);
  }

  function schedulePeriodicJobsUpdate() {
    window.setTimeout(updatePeriodicJobs, PERIOD_MS);
  }

  window.schedulePeriodicJobsUpdate = schedulePeriodicJobsUpdate;
  document.addEventListener("DOMContentLoaded", schedulePeriodicJobsUpdate);
})();
