// The quick search page: the locations field follows its mode, each rule row rebuilds its operator and
// unit lists from its type, and the buttons post the form with their submit mode. The category picker's
// three levels are filled from plugin_get_categories.
(function () {
  "use strict";

  function byId(id) { return document.getElementById(id); }

  function isTime(type) { return type >= 8 && type <= 10; }
  function isWindow(op) { return op >= 14 && op <= 17; }
  function isRange(op) { return op === 5 || op === 6; }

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

  function submitWith(mode, rid) {
    byId("submit_mode").value = mode;
    byId("rule_id").value = rid === undefined ? "4294967295" : String(rid);
    byId("search_files_form").submit();
  }

  function searchLocationsModeChanged() {
    var mode = byId("search_locations_mode").value;
    var value = byId("search_locations_value");
    value.disabled = mode !== "1";
    value.style.display = mode === "1" ? "inline" : "none";
  }

  // The fields a row shows for its type and operator (the same rules as the server's styles).
  function updateRow(rid) {
    var type = parseInt(byId("rule_type_" + rid).value, 10);
    var op = parseInt(byId("rule_operator_" + rid).value, 10);
    var ranged = (type >= 7 && type <= 10) || (type >= 15 && type <= 17) || type === 24;
    byId("rule_value_" + rid).style.display = isTime(type) && isWindow(op) ? "none" : "inline";
    byId("second_value_" + rid).style.display = type === 12 || (ranged && isRange(op)) ? "inline" : "none";
    byId("rule_units_" + rid).style.display = type === 7 || (isTime(type) && !isWindow(op)) ? "inline" : "none";
    byId("select_value_" + rid).style.display = type === 11 || type === 14 ? "inline" : "none";
  }

  function searchRuleTypeChanged(rid) {
    var option = byId("rule_type_" + rid).selectedOptions[0];
    var operators = byId("rule_operator_" + rid);
    var captions = operators.getAttribute("data-captions").split("|");
    var ops = option.getAttribute("data-ops") ? option.getAttribute("data-ops").split(",") : [];
    fill(operators, ops, ops.map(function (op) { return captions[parseInt(op, 10)]; }), operators.value);
    var units = option.getAttribute("data-units") ? option.getAttribute("data-units").split(",") : [];
    var unitSelect = byId("rule_units_" + rid);
    fill(unitSelect, units.map(function (u, i) { return String(i); }), units, unitSelect.value);
    updateRow(rid);
  }

  function selectRuleValue(rid) {
    var type = parseInt(byId("rule_type_" + rid).value, 10);
    submitWith(type === 14 ? "SELECT-CATEGORY" : "SELECT-ATTRIBUTES", rid);
  }

  function bindSearchPage() {
    byId("search_locations_mode").addEventListener("change", searchLocationsModeChanged);
    byId("search_button").addEventListener("click", function () { submitWith("SEARCH"); });
    byId("add_rule_button").addEventListener("click", function () { submitWith("ADD-RULE"); });
    byId("reset_button").addEventListener("click", function () { submitWith("RESET"); });
    var rows = document.querySelectorAll("#search_files tr[rid]");
    for (var i = 0; i < rows.length; i++) {
      (function (rid) {
        byId("rule_type_" + rid).addEventListener("change", function () { searchRuleTypeChanged(rid); });
        byId("rule_operator_" + rid).addEventListener("change", function () { updateRow(rid); });
        byId("rule_units_" + rid).addEventListener("change", function () { updateRow(rid); });
        byId("select_value_" + rid).addEventListener("click", function () { selectRuleValue(rid); });
        updateRow(rid);
      })(rows[i].getAttribute("rid"));
    }
    searchLocationsModeChanged();
  }

  // ---- The category picker: level N lists the child groups and classes of the group chosen above it.
  function load(params, done) {
    // The names go in the body: a long group name would make the request line too long for the server.
    fetch("plugin_get_categories?sid=" + encodeURIComponent(window.Trovix.sessionId()),
          { method: "POST", credentials: "same-origin", body: new URLSearchParams(params) })
      .then(function (reply) { return reply.text(); })
      .then(function (text) { done(new DOMParser().parseFromString(text, "text/xml")); });
  }

  function clearFrom(level) {
    for (var k = level; k <= 3; k++) fill(byId("category_" + k), [], [], "");
  }

  function fillLevel(level, xml) {
    var values = [""], captions = [""];
    var groups = xml.getElementsByTagName("group");
    for (var i = 0; i < groups.length; i++) {
      var path = groups[i].getAttribute("name");
      values.push(path);
      captions.push(path.substring(path.lastIndexOf("/") + 1));
    }
    var classes = xml.getElementsByTagName("class");
    for (var j = 0; j < classes.length; j++) {
      values.push(classes[j].getAttribute("name"));
      captions.push(classes[j].getAttribute("name"));
    }
    fill(byId("category_" + level), values, captions, "");
  }

  function categoryPluginChanged() {
    clearFrom(1);
    var plugin = byId("plugin").value;
    if (!plugin) return;
    load({ plugin: plugin }, function (xml) { fillLevel(1, xml); });
  }

  // Level 1 holds top groups; below it a group is a path with '/', anything else a class, which ends it.
  function categoryChanged(next) {
    clearFrom(next);
    if (next > 3) return;
    var value = byId("category_" + (next - 1)).value;
    if (!value || (next > 2 && value.indexOf("/") < 0)) return;
    load({ plugin: byId("plugin").value, group: value }, function (xml) { fillLevel(next, xml); });
  }

  function bindCategoryPage() {
    byId("plugin").addEventListener("change", categoryPluginChanged);
    byId("category_1").addEventListener("change", function () { categoryChanged(2); });
    byId("category_2").addEventListener("change", function () { categoryChanged(3); });
    byId("category_3").addEventListener("change", function () { categoryChanged(4); });
    categoryPluginChanged();
  }

  document.addEventListener("DOMContentLoaded", function () {
    if (byId("search_files_form")) bindSearchPage();
    if (byId("category_form") && byId("category_1")) bindCategoryPage();
  });
})();
