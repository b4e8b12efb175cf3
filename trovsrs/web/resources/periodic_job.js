// The periodic job form: the time of day is used by the day and week units, the week day by the week
// unit only; the fields a unit does not use are disabled, so the form leaves their stored values alone.
(function () {
  "use strict";

  var DAYS = 3;
  var WEEKS = 4;

  function jobTimeUnitsChanged() {
    var units = document.getElementById("job_units");
    if (!units) return;
    var value = parseInt(units.value, 10);
    var time = document.getElementById("job_time");
    var day = document.getElementById("job_day");
    if (time) time.disabled = value !== DAYS && value !== WEEKS;
    if (day) day.disabled = value !== WEEKS;
  }

  window.jobTimeUnitsChanged = jobTimeUnitsChanged;
  document.addEventListener("DOMContentLoaded", function () {
    var units = document.getElementById("job_units");
    if (units) units.addEventListener("change", jobTimeUnitsChanged);
    jobTimeUnitsChanged();
  });
})();
