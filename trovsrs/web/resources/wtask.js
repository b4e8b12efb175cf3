// The web task page: polls the task's status until it is final and shows its text, image and link.
(function () {
  "use strict";

  var POLL_MS = 1000;

  function isFinal(status) {
    return status !== "10" && status !== "11" && status !== "14";
  }

  function update(caption) {
    var sid = caption.getAttribute("sid");
    var wt = caption.getAttribute("wt");
    var request = new XMLHttpRequest();
    request.open("GET", "wtask_status?sid=" + encodeURIComponent(sid) + "&wt=" + encodeURIComponent(wt), true);
    request.onreadystatechange = function () {
      if (request.readyState !== 4) return;
      var root = request.status === 200 && request.responseXML ? request.responseXML.documentElement : null;
      if (!root || root.nodeName !== "wtask") {
        window.setTimeout(function () { update(caption); }, POLL_MS);
        return;
      }
      var status = root.getAttribute("status");
      var text = root.textContent;
      var link = root.getAttribute("slink") || "";
      var cell = document.getElementById("status_string");
      while (cell.firstChild) cell.removeChild(cell.firstChild);
      // Only links of this site: the text is set as text, never as markup.
      if (isFinal(status) && link && !/^[a-z][a-z0-9+.-]*:/i.test(link) && link.indexOf("//") !== 0) {
        var anchor = document.createElement("a");
        anchor.setAttribute("href", link);
        anchor.textContent = text;
        cell.appendChild(anchor);
      } else {
        cell.textContent = text;
      }
      var image = document.getElementById("status_image");
      // A failed export (status 0) shows the failure's icon, never the check of a finished one.
      var icon = !isFinal(status) ? "job_active.gif"
                 : status === "0" ? "job_failed.png"
                                  : "job_completed.png";
      if (image) image.setAttribute("src", "resources/" + icon);
      if (!isFinal(status)) window.setTimeout(function () { update(caption); }, POLL_MS);
    };
    request.send();
  }

  // The page's scheduler: the first poll after one step.
  window.scheduleWebTaskUpdate = function () {
    var caption = document.getElementById("wtask_status");
    if (caption) window.setTimeout(function () { update(caption); }, POLL_MS);
  };

  document.addEventListener("DOMContentLoaded", function () {
    window.scheduleWebTaskUpdate();
  });
})();
