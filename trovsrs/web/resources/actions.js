// The action form: the value field is not used by the database export.
(function () {
  "use strict";

  window.actionTypeChanged = function () {
    var type = document.getElementById("action_type");
    var value = document.getElementById("action_value");
    if (!type || !value) return;
    var none = type.value === "7";
    value.disabled = none;
    value.placeholder = none ? "" : type.value === "8" ? "command line" :
      (type.value === "0" || type.value === "1" || type.value === "10" || type.value === "12") ? "e-mail address" :
      "directory";
  };

  document.addEventListener("DOMContentLoaded", function () {
    var type = document.getElementById("action_type");
    if (!type) return;
    type.addEventListener("change", window.actionTypeChanged);
    window.actionTypeChanged();
  });
})();
