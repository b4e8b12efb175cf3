// The behaviour of the web administration pages. Pages carry no inline script (the Content-Security-
// Policy forbids it): elements name what they do in data attributes, and this script binds them.
(function () {
  "use strict";

  // data-href: a button that leads to a relative link.
  function bindLinks(root) {
    var items = root.querySelectorAll("[data-href]");
    for (var i = 0; i < items.length; i++) {
      items[i].addEventListener("click", function (event) {
        var target = event.currentTarget.getAttribute("data-href");
        // Only links of this site: no scheme, no authority.
        if (!target || /^[a-z][a-z0-9+.-]*:/i.test(target) || target.indexOf("//") === 0) return;
        event.preventDefault();
        window.location.href = target;
      });
    }
  }

  // data-confirm: a form or button that asks before it acts.
  function bindConfirms(root) {
    var items = root.querySelectorAll("[data-confirm]");
    for (var i = 0; i < items.length; i++) {
      var item = items[i];
      var kind = item.tagName === "FORM" ? "submit" : "click";
      item.addEventListener(kind, function (event) {
        if (!window.confirm(event.currentTarget.getAttribute("data-confirm"))) event.preventDefault();
      });
    }
  }

  // data-submit-mode: a selector (on change) or button (on click) that posts its form with that
  // submit_mode; data-back: a button that goes back in the browser history.
  function bindForms(root) {
    var items = root.querySelectorAll("[data-submit-mode]");
    for (var i = 0; i < items.length; i++) {
      var item = items[i];
      item.addEventListener(item.tagName === "SELECT" ? "change" : "click", function (event) {
        var form = event.currentTarget.form;
        if (!form) return;
        event.preventDefault();
        if (form.elements.submit_mode) form.elements.submit_mode.value = event.currentTarget.getAttribute("data-submit-mode");
        form.submit();
      });
    }
    var backs = root.querySelectorAll("[data-back]");
    for (var k = 0; k < backs.length; k++)
      backs[k].addEventListener("click", function (event) {
        event.preventDefault();
        window.history.back();
      });
  }

  // The session id of the page, from its own links; empty on pages without a session (nothing polls there).
  function sessionId() {
    var link = document.querySelector("#header .header_menu a[href*='sid=']");
    if (!link) return "";
    var match = /[?&]sid=([0-9a-f]{32})/.exec(link.getAttribute("href"));
    return match ? match[1] : "";
  }

  window.Trovix = { sessionId: sessionId, bind: function (root) { bindLinks(root); bindConfirms(root); bindForms(root); } };

  document.addEventListener("DOMContentLoaded", function () {
    window.Trovix.bind(document);
  });
})();
