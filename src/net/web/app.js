'use strict';
// Follows the race through the event stream; while the stream is broken, asks for the race once a
// second and tries the stream again every few seconds.
(function () {
  const byId = (id) => document.getElementById(id);
  let stream = null;
  let pollTimer = null;
  let retryTimer = null;
  let shownVersion = -1;
  const lastPasses = new Map();

  // The window's time text without its zero hours: 00:01:05:32 reads 01:05:32.
  function shortTime(text) {
    if (!text) return '—';
    return text.replace(/^(\+?)00:(?=\d\d:\d\d:\d\d$)/, '$1');
  }

  function addCell(row, text, className) {
    const cell = document.createElement(row.parentNode && row.parentNode.tagName === 'THEAD' ? 'th' : 'td');
    cell.textContent = text;
    if (className) cell.className = className;
    row.appendChild(cell);
  }

  function showClock(clock) {
    byId('elapsed').textContent = clock.elapsed;
    byId('remaining').textContent = clock.remaining;
    byId('state').textContent = clock.running ? 'Заезд идёт' : 'Заезд остановлен';
  }

  function showStandings(standings) {
    document.body.classList.toggle('named', standings.some((s) => s.name));
    const body = byId('standings-body');
    body.replaceChildren();
    for (const s of standings) {
      const row = document.createElement('tr');
      row.dataset.number = s.number;
      if (lastPasses.has(s.number) && lastPasses.get(s.number) !== s.laps) row.className = 'fresh';
      lastPasses.set(s.number, s.laps);
      body.appendChild(row);
      addCell(row, s.place ? String(s.place) : '', 'place');
      addCell(row, s.number, 'number');
      addCell(row, s.name, 'name');
      addCell(row, String(s.laps), 'laps');
      addCell(row, shortTime(s.last), 'last');
      addCell(row, shortTime(s.best), 'bestlap');
      addCell(row, s.gap ? shortTime(s.gap) : '', 'gap');
      addCell(row, s.bestExact || '', 'exact');
      addCell(row, s.averageExact || '', 'exact');
    }
    byId('none').hidden = standings.length > 0;
  }

  function showLapTable(table) {
    const head = byId('laps-head');
    const body = byId('laps-body');
    head.replaceChildren();
    body.replaceChildren();
    const headRow = document.createElement('tr');
    head.appendChild(headRow);
    for (const name of table.header) addCell(headRow, name);
    for (const cells of table.rows) {
      const row = document.createElement('tr');
      body.appendChild(row);
      cells.forEach((text, i) => addCell(row, i === 0 ? text : (text ? shortTime(text) : ''), i === 0 ? 'number' : ''));
    }
  }

  function showRace(race) {
    shownVersion = race.version;
    showClock(race.clock);
    showStandings(race.standings);
    const best = race.bestLap;
    byId('best').textContent = best
      ? shortTime(best.time) + ' — № ' + best.number + (best.name ? ' ' + best.name : '') + ', круг ' + best.lap
      : '—';
    showLapTable(race.lapTable);
  }

  function showLink(text, lost) {
    const link = byId('link');
    link.textContent = text;
    link.classList.toggle('lost', lost);
  }

  function poll() {
    fetch('/api/race', { cache: 'no-store' })
      .then((answer) => answer.json())
      .then((race) => {
        // An answer that comes after the stream is back is older than what the stream shows.
        if (!pollTimer) return;
        showRace(race);
        showLink('Связь прерывалась: обновляется раз в секунду', true);
      })
      .catch(() => {
        if (pollTimer) showLink('Нет связи с компьютером судьи', true);
      });
  }

  function startPolling() {
    if (pollTimer) return;
    pollTimer = setInterval(poll, 1000);
    poll();
  }

  function stopPolling() {
    clearInterval(pollTimer);
    pollTimer = null;
  }

  function connect() {
    clearTimeout(retryTimer);
    if (!window.EventSource) {
      startPolling();
      return;
    }
    stream = new EventSource('/api/events');
    stream.addEventListener('race', (e) => showRace(JSON.parse(e.data)));
    stream.addEventListener('clock', (e) => {
      const news = JSON.parse(e.data);
      if (news.version > shownVersion) showClock(news.clock);
    });
    stream.onopen = () => {
      stopPolling();
      showLink('На связи: обновляется сразу', false);
    };
    stream.onerror = () => {
      stream.close();
      stream = null;
      startPolling();
      retryTimer = setTimeout(connect, 5000);
    };
  }

  connect();
})();
