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

  // A time of the window's form as a duration, as the server writes it into the page:
  // 00:00:28:21 reads 0:28.21, +01:02:03:45 reads +1:02:03.45.
  function duration(text) {
    if (!text) return '—';
    const parts = /^(\+?)(\d+):(\d\d):(\d\d):(\d\d)$/.exec(text);
    if (!parts) return text;
    const [, sign, hours, minutes, seconds, hundredths] = parts;
    const h = parseInt(hours, 10);
    const head = h > 0 ? h + ':' + minutes : String(parseInt(minutes, 10));
    return sign + head + ':' + seconds + '.' + hundredths;
  }

  // As the server writes it: the clock still at zero is a ride not yet started.
  function stateText(clock) {
    if (clock.running) return 'Заезд идёт';
    return clock.elapsed === '00:00:00' ? 'Заезд не начат' : 'Заезд остановлен';
  }

  function addCell(row, text, className) {
    const head = row.parentNode && row.parentNode.tagName === 'THEAD';
    const cell = document.createElement(head ? 'th' : 'td');
    if (head) cell.scope = 'col';
    cell.textContent = text;
    if (className) cell.className = className;
    row.appendChild(cell);
  }

  function showClock(clock) {
    byId('elapsed').textContent = clock.elapsed;
    byId('remaining').textContent = clock.remaining;
    byId('state').textContent = stateText(clock);
  }

  // A cell as the server writes it into the page, by what its column holds; a column of a kind not
  // known here shows its text as it is.
  function cellText(column, value) {
    switch (column.kind) {
      case 'place':
        return value ? String(value) : '';
      case 'lapTime':
        return duration(value);
      case 'gap':
        return value ? duration(value) : '';
      default:
        return value === null || value === undefined ? '' : String(value);
    }
  }

  function addHeading(row, column) {
    const cell = document.createElement('th');
    cell.scope = 'col';
    if (column.class) cell.className = column.class;
    if (column.expansion) {
      const abbr = document.createElement('abbr');
      abbr.title = column.expansion;
      abbr.textContent = column.heading;
      cell.appendChild(abbr);
    } else {
      cell.textContent = column.heading;
    }
    row.appendChild(cell);
  }

  // The columns are the ones the race names, in its order: a new one shows without a change here.
  function showStandings(columns, standings) {
    document.body.classList.toggle('named', standings.some((s) => s.name));
    const headRow = document.createElement('tr');
    for (const column of columns) addHeading(headRow, column);
    byId('standings-head').replaceChildren(headRow);
    const body = byId('standings-body');
    body.replaceChildren();
    for (const s of standings) {
      const row = document.createElement('tr');
      row.dataset.number = s.number;
      if (lastPasses.has(s.number) && lastPasses.get(s.number) !== s.laps) row.className = 'fresh';
      lastPasses.set(s.number, s.laps);
      body.appendChild(row);
      for (const column of columns) addCell(row, cellText(column, s[column.key]), column.class);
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
      cells.forEach((text, i) => addCell(row, i === 0 ? text : (text ? duration(text) : ''), i === 0 ? 'number' : ''));
    }
  }

  function showRace(race) {
    shownVersion = race.version;
    showClock(race.clock);
    showStandings(race.standingsColumns, race.standings);
    const best = race.bestLap;
    byId('best').textContent = best
      ? duration(best.time) + ' — № ' + best.number + (best.name ? ' ' + best.name : '') + ', круг ' + best.lap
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

  // The page as the server wrote it says it does not follow the race by itself: now it does.
  showLink('Соединение…', false);
  connect();
})();
