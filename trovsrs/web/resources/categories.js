// The category picker: plug-in, category and class lists, filled from plugin_get_categories.
(function () {
  "use strict";

  function byId(id) { return document.getElementById(id); }

  function load(params, done) {
    // The names go in the body: a long group name would make the request line too long for the server.
    fetch("plugin_get_categories?sid=" + encodeURIComponent(window.Trovix.sessionId()),
          { method: "POST", credentials: "same-origin", body: new URLSearchParams(params) })
      .then(function (reply) { return reply.text(); })
      .then(function (text) { done(new DOMParser().parseFromString(text, "text/xml")); });
  }

  function add(select, value, caption, selected) {
    var option = document.createElement("option");
    option.value = value;
    option.textContent = caption;
    if (value === selected) option.selected = true;
    select.appendChild(option);
  }

  function clear(select) { while (select.options.length) select.remove(0); }

  // A group's child groups join the category list below it; its classes fill the class list.
  function groupChanged() {
    var plugin = byId("plugin").value;
    var group = byId("group").value;
    var classes = byId("class");
    clear(classes);
    add(classes, "", "(whole category)", classes.getAttribute("data-selected"));
    if (!group) return;
    load({ plugin: plugin, group: group }, function (xml) {
      var list = byId("group");
      var groups = xml.getElementsByTagName("group");
      for (var i = 0; i < groups.length; i++) {
        var name = groups[i].getAttribute("name");
        if (!list.querySelector("option[value='" + CSS.escape(name) + "']")) add(list, name, name, "");
      }
      var items = xml.getElementsByTagName("class");
      for (var k = 0; k < items.length; k++)
        add(classes, items[k].getAttribute("name"), items[k].getAttribute("name"), classes.getAttribute("data-selected"));
    });
  }

  function pluginChanged() {
    var groups = byId("group");
    clear(groups);
    clear(byId("class"));
    if (!byId("plugin").value) return;
    load({ plugin: byId("plugin").value }, function (xml) {
      var items = xml.getElementsByTagName("group");
      for (var i = 0; i < items.length; i++)
        add(groups, items[i].getAttribute("name"), items[i].getAttribute("name"), groups.getAttribute("data-selected"));
      groupChanged();
    });
  }

  document.addEventListener("DOMContentLoaded", function () {
    if (!byId("plugin")) return;
    byId("plugin").addEventListener("change", pluginChanged);
    byId("group").addEventListener("change", groupChanged);
    pluginChanged();
  });
})();
