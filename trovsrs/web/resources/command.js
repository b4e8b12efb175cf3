// The command options form: report fields follow the "save report" box where the form has one.
(function () {
  "use strict";

  window.saveReportClicked = function () {
    var box = document.getElementById("save_report");
    if (!box) return;
    var fields = document.querySelectorAll(".save_report_field");
    for (var i = 0; i < fields.length; i++) fields[i].disabled = !box.checked;
  };

  document.addEventListener("DOMContentLoaded", function () {
    var box = document.getElementById("save_report");
    if (box) box.addEventListener("click", window.saveReportClicked);
    window.saveReportClicked();
  });
})();
