// Served from the sample application's Res.zip: the helpers its pages share.
var sample = (function () {
  function byId(id) { try { return document.getElementById(id); } catch (e) { return null; } }
  // Shows a result on the page and reports it to the host, whose log records the name of every
  // page call: a call that no host action answers is the page's report line. The name holds no
  // ".", which would make it an action name.
  function report(id, text, good, name, detail) {
    var el = byId(id);
    if (el) { el.textContent = text; el.className = good ? 'row ok' : 'row bad'; }
    try {
      if (window.external && window.external.CallFun)
        window.external.CallFun('SampleReport ' + (name || id) + (good ? ' ok' : ' failed') + (detail ? ' ' + detail : ''));
    } catch (e) {}
  }
  return { byId: byId, report: report };
})();
