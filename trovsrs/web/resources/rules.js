// The rule form: the type list rebuilds the operator and unit lists and shows the rows the type needs,
// from what the server wrote on each type's option; the picker buttons post the form with their mode.
(function () {
  "use strict";

  function byId(id) { return document.getElementById(id); }

  function show(id, visible, display) {
    var element = byId(id);
    if (element) element.style.display = visible ? (display || "table-row") : "none";
  }

  function isTime(type) { return type >= 8 && type <= 10; }
  function isWindow(op) { return op >= 14 && op <= 17; }
  function isRange(op) { return op === 5 || op === 6; }

  // The rows and buttons for a type and operator (the same rules as the server's styles).
  function updateRows() {
    var type = parseInt(byId("rule_type").value, 10);
    var op = parseInt(byId("rule_operator").value, 10);
    // A type without operators (Nested Rules) shows no operator row rather than an empty list.
    var option = byId("rule_type").selectedOptions[0];
    show("operator_row", !!(option && option.getAttribute("data-ops")));
    show("value_row", !(isTime(type) && isWindow(op)));
    show("units_row", type === 7 || (isTime(type) && !isWindow(op)));
    var ranged = (type >= 7 && type <= 10) || (type >= 15 && type <= 17) || type === 24;
    show("second_row", type === 12 || (ranged && isRange(op)));
    show("tag_row", type === 18);
    var picked = type === 0 || type === 11 || type === 14;
    show("select_value", picked, "inline");
    byId("select_value").setAttribute("data-mode",
      type === 0 ? "SELECT-NESTED-RULES" : type === 11 ? "SELECT-ATTRIBUTES" : type === 14 ? "SELECT-CATEGORY" : "");
    byId("rule_value").style.width = picked ? "208px" : "275px";
    byId("rule_value").readOnly = type === 0 || type === 14;
  }

  function fill(select, values, captions, selected) {
    while (select.options.length) select.remove(0);
    for (var i = 0; i < values.length; i++) {
      var option = document.createElement("option");
      option.value = values[i];
      option.textContent = captions[i];
      if (values[i] === selected) option.selected = true;
      select.appendChild(option);
    }
  }

  function typeChanged() {
    var option = byId("rule_type").selectedOptions[0];
    var operators = byId("rule_operator");
    var captions = operators.getAttribute("data-captions").split("|");
    var ops = option.getAttribute("data-ops") ? option.getAttribute("data-ops").split(",") : [];
    fill(operators, ops, ops.map(function (op) { return captions[parseInt(op, 10)]; }), operators.value);
    var units = option.getAttribute("data-units") ? option.getAttribute("data-units").split(",") : [];
    fill(byId("rule_units"), units.map(function (u, i) { return String(i); }), units, byId("rule_units").value);
    byId("value_label").textContent = option.getAttribute("data-label") + ":";
    byId("second_label").textContent = option.getAttribute("data-second") + ":";
    updateRows();
  }

  function submitWith(mode) {
    byId("submit_mode").value = mode;
    byId("rule_form").submit();
  }

  // Save: the form with an empty submit mode.
  window.saveRule = function () { submitWith(""); };

  document.addEventListener("DOMContentLoaded", function () {
    if (!byId("rule_form") || !byId("rule_type")) return;
    byId("rule_type").addEventListener("change", typeChanged);
    byId("rule_operator").addEventListener("change", updateRows);
    byId("save_rule").addEventListener("click", window.saveRule);
    updateRows();
    var pickers = document.querySelectorAll("#rule_form .select_value");
    for (var i = 0; i < pickers.length; i++) {
      pickers[i].addEventListener("click", function (event) {
        var mode = event.currentTarget.getAttribute("data-mode");
        if (mode) submitWith(mode);
      });
    }
  });
})();
