/*
 * Holds the page served to each pop-up window: a dark toast with a header, an open button carrying
 * the title and body, and a quick-reply form. Its script asks notification_popup_content for the
 * texts, icon and duration, and fills the page. It then waits one zero-delay timer turn, reports
 * notification_popup_ready, and starts the close timer. Closing, opening and replying each go
 * through one command. A closing flag blocks a second command while one is pending, and it is
 * reset when that command fails so the user can try again.
 */
#include "notifications/popup_page.h"

namespace varneo::notifications {
namespace {

// Texts of a notice reach the document only through textContent and
// attribute setters; images only from the icon's data URL or an https avatar.
// The page may reach remote addresses (for the avatar), so its policy, before
// anything that loads, admits nothing remote but https images.
constexpr std::string_view kPage = R"html(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; img-src https: data:; style-src 'unsafe-inline'; script-src 'unsafe-inline'">
<title>Varneo — notification</title>
<style>
  :root { color-scheme: dark; }
  html, body { margin: 0; height: 100%; overflow: hidden; background: transparent; }
  body {
    box-sizing: border-box; padding: 8px; color: #f7f7f8;
    font: 13px "Segoe UI Variable", "Segoe UI", system-ui, sans-serif;
    user-select: none;
  }
  .toast {
    box-sizing: border-box; height: 100%; display: flex; flex-direction: column; overflow: hidden;
    border: 1px solid #32343b; border-radius: 14px; background: #1b1c21;
    box-shadow: 0 4px 8px rgba(0, 0, 0, 0.45);
    animation: arrive 0.18s ease-out both;
  }
  @keyframes arrive {
    from { opacity: 0; transform: translateY(8px) scale(0.985); }
    to { opacity: 1; transform: none; }
  }
  @media (prefers-reduced-motion: reduce) { .toast { animation: none; } }
  header {
    flex: none; height: 36px; display: flex; align-items: center; gap: 6px; padding: 0 6px 0 12px;
    font-size: 10px; font-weight: 700; text-transform: uppercase; letter-spacing: 0.06em; color: #c4c6cd;
  }
  .brand { flex: none; display: flex; align-items: center; gap: 6px; }
  .brand-logo { width: 18px; height: 18px; border-radius: 5px; }
  .kind {
    flex: 1; min-width: 0; white-space: nowrap; overflow: hidden; text-overflow: ellipsis;
    text-transform: none; letter-spacing: 0; color: #858892;
  }
  .kind::before { content: "· "; }
  button { font: inherit; color: inherit; border: 0; background: none; padding: 0; cursor: pointer; }
  #close {
    flex: none; width: 26px; height: 26px; border-radius: 7px; font-size: 18px; line-height: 26px;
    color: #c4c6cd;
  }
  #close:hover { background: #2a2b31; }
  #open {
    flex: none; width: 100%; display: flex; align-items: center; gap: 12px; padding: 4px 12px 10px;
    text-align: left;
  }
  #open:hover { background: rgba(255, 255, 255, 0.04); }
  .hero-logo { flex: none; width: 50px; height: 50px; border-radius: 11px; object-fit: cover; }
  .copy { flex: 1; min-width: 0; }
  #title {
    margin: 0 0 3px; font-size: 14px; font-weight: 700; color: #ffffff;
    white-space: nowrap; overflow: hidden; text-overflow: ellipsis;
  }
  #body {
    margin: 0; font-size: 12px; line-height: 1.4; color: #b9bbc3; word-break: break-all;
    display: -webkit-box; -webkit-box-orient: vertical; -webkit-line-clamp: 2; overflow: hidden;
  }
  #reply { display: none; gap: 8px; padding: 0 12px 10px; }
  #reply[data-visible="true"] { display: flex; }
  #reply-input {
    flex: 1; min-width: 0; height: 35px; box-sizing: border-box; padding: 0 10px; border-radius: 9px;
    border: 1px solid #32343b; background: #111216; color: #f7f7f8; font: inherit;
  }
  #reply-send {
    flex: none; height: 35px; padding: 0 14px; border-radius: 9px; background: #ff174e; color: #ffffff;
    font-size: 11px; font-weight: 700;
  }
  #reply-send:hover { background: #ff315f; }
  #reply-send:disabled { opacity: 0.42; cursor: default; }
  #reply-status {
    padding: 0 12px 8px; font-size: 10px; color: #ff9ab2;
    white-space: nowrap; overflow: hidden; text-overflow: ellipsis;
  }
  #reply-status:empty { display: none; }
  button:focus-visible, input:focus-visible { outline: 2px solid #ff557d; outline-offset: -2px; }
</style>
</head>
<body>
<section class="toast" role="status" aria-live="polite">
  <header>
    <span class="brand"><img id="brand-logo" class="brand-logo" alt="">Varneo</span>
    <span id="kind" class="kind"></span>
    <button id="close" type="button" aria-label="Close notification">×</button>
  </header>
  <button id="open" type="button" aria-label="Open notification in Varneo">
    <img id="hero-logo" class="hero-logo" alt="">
    <span class="copy"><h1 id="title"></h1><p id="body"></p></span>
  </button>
  <form id="reply" autocomplete="off" data-visible="false">
    <input id="reply-input" type="text" maxlength="8000" placeholder="Reply…" aria-label="Quick reply">
    <button id="reply-send" type="submit">Reply</button>
  </form>
  <div id="reply-status" role="status"></div>
</section>
<script>
(function () {
  'use strict';
  var kinds = {
    DIRECT_MESSAGE: 'Direct message', CHANNEL_MENTION: 'Mention', TASK_ASSIGNED: 'Task assignment',
    REVIEW_READY: 'Review ready', RETAKE: 'Retake requested', APPROVED: 'Approved',
    PUBLISH_UPDATED: 'Publish updated', DEADLINE: 'Deadline'
  };
  var timer = null;
  var remaining = 12000;
  var started = 0;
  var closing = false;

  function $(id) { return document.getElementById(id); }

  function call(command, args) {
    try {
      return Promise.resolve(window.varneoDesktop.invoke(command, args));
    } catch (e) {
      return Promise.reject(e);
    }
  }

  function kindLabel(kind) {
    return Object.prototype.hasOwnProperty.call(kinds, kind) ? kinds[kind] : 'Notification';
  }

  function stop() {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  }

  function resume() {
    started = Date.now();
    stop();
    timer = setTimeout(function () { finish(false); }, remaining);
  }

  function finish(open) {
    if (closing) return;
    closing = true;
    stop();
    call('notification_popup_action', { open: open }).then(null, function () { closing = false; });
  }

  $('close').addEventListener('click', function () { finish(false); });
  $('open').addEventListener('click', function () { finish(true); });
  document.addEventListener('keydown', function (e) { if (e.key === 'Escape') finish(false); });
  document.addEventListener('contextmenu', function (e) { e.preventDefault(); });
  document.documentElement.addEventListener('mouseenter', function () {
    if (timer === null) return;
    stop();
    remaining = Math.max(1000, remaining - (Date.now() - started));
  });
  document.documentElement.addEventListener('mouseleave', function () { resume(); });

  $('reply').addEventListener('submit', function (e) {
    e.preventDefault();
    var text = $('reply-input').value.trim();
    if (!text || closing) return;
    closing = true;
    stop();
    var send = $('reply-send');
    send.disabled = true;
    send.textContent = 'Sending…';
    call('notification_popup_quick_reply', { body: text }).then(null, function () {
      closing = false;
      send.disabled = false;
      send.textContent = 'Reply';
      $('reply-status').textContent = 'Could not send. Open Varneo and try again.';
    });
  });

  function isString(v) { return typeof v === 'string'; }

  async function start() {
    try {
      var c = await call('notification_popup_content');
      $('kind').textContent = kindLabel(c.kind);
      $('title').textContent = c.title;
      $('body').textContent = c.body;
      var icon = isString(c.iconDataUrl) && c.iconDataUrl.indexOf('data:image/png;base64,') === 0
        ? c.iconDataUrl : '';
      $('brand-logo').setAttribute('src', icon);
      var hero = $('hero-logo');
      var fellBack = false;
      hero.addEventListener('error', function () {
        if (fellBack) return;
        fellBack = true;
        hero.setAttribute('src', icon);
      });
      var avatar = isString(c.avatarUrl) && c.avatarUrl.indexOf('https://') === 0 ? c.avatarUrl : '';
      hero.setAttribute('src', avatar || icon);
      $('reply').setAttribute('data-visible', c.kind === 'DIRECT_MESSAGE' ? 'true' : 'false');
      remaining = c.durationMs;
      // One zero-delay turn, not an animation frame: a hidden window may hold frames back.
      await new Promise(function (resolve) { setTimeout(resolve, 0); });
      await call('notification_popup_ready');
      resume();
    } catch (e) {
      finish(false);
    }
  }
  start();
})();
</script>
</body>
</html>
)html";

}  // namespace

// The script accepts the icon only with the PNG data-URL prefix and the avatar only with https. An
// avatar that fails to load falls back once to the icon, and the reply form appears only for
// DIRECT_MESSAGE. Kind names map to labels by own properties only, so an unknown kind, or one such
// as toString, shows 'Notification'. Any failure while loading, including a refused ready call,
// calls finish(false), which asks the host to close the pop-up. The input's maxlength of 8000
// mirrors the quick-reply command's limit.
std::string_view popup_page_html() {
  // Hovering pauses the timer and shortens the time left by the time elapsed, never below 1000 ms.
  // With 12000 ms, hovering after 5000 ms leaves 7000, and hovering after 11800 ms leaves 1000;
  // leaving the page restarts the timer, and hovering before the timer runs changes nothing.
  // Escape and the close button close the pop-up, the open button opens it, and the context menu
  // is suppressed. A reply is trimmed and empty text is ignored. While the reply is sent the
  // button is disabled; if sending fails, the button is restored and a status line appears.
  return kPage;
}

}  // namespace varneo::notifications
