// arcpack view's page: the archive's tree, a preview of the chosen entry, its event pictures.
// Every name reaches the page as text (textContent), never as markup.
'use strict';

const token = location.hash.slice(1);
const state = { archive: null, rows: [], selected: null, records: null };
const IMAGE_TYPES = { '.bmp': 'image/bmp', '.png': 'image/png' };
const PREVIEW_BYTES = 65536;
const HEX_BYTES = 1024;
const RECORDS_SHOWN = 60;
const MIN_SHOWN = 192;
const COMPOSERS = {
  keyweave: '28-byte record heads (keyweave)',
  keystitch: '32-byte record heads (keystitch)',
  alphaweave: '32-byte record heads, alpha blending (alphaweave)',
};

function api(path, headers = {}) {
  return fetch(path, { headers: Object.assign({ Authorization: 'Bearer ' + token }, headers), cache: 'no-store' });
}

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function sizeText(bytes) {
  if (bytes < 1024) return bytes + ' B';
  const units = ['KiB', 'MiB', 'GiB'];
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) { value /= 1024; unit++; }
  return value.toFixed(value < 10 ? 1 : 0) + ' ' + units[unit];
}

function extension(name) {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot).toLowerCase();
}

// The name an entry is shown and saved under: the last part of where extract writes it.
function entryLabel(entry) {
  if (entry.path !== null) return entry.path;
  if (entry.name !== null) return entry.name;
  return '0x' + entry.name_hex;
}

function baseName(path) {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] || path;
}

function methodOf(entry) {
  const method = state.archive.method_name;
  if (method === 'zlib-or-stored') return entry.stored_size === entry.unpacked_size ? 'stored' : 'zlib';
  return method;
}

function soundness(entry) {
  if (entry.problem === null) return { mark: '…', title: 'not checked yet', cls: 'unchecked' };
  if (entry.problem === '') return { mark: '✓', title: 'sound', cls: 'sound' };
  return { mark: '⚠', title: entry.problem, cls: 'damaged' };
}

function entryRow(entry, label) {
  const row = element('li', 'entry');
  row.setAttribute('role', 'treeitem');
  row.setAttribute('aria-selected', 'false');
  row.tabIndex = -1;
  row.dataset.index = String(entry.index);
  const name = element('span', 'name', label);
  name.title = entryLabel(entry);
  row.append(name, element('span', 'size', sizeText(entry.unpacked_size)), element('span', 'method', methodOf(entry)),
    element('span', 'sound'));
  row.addEventListener('click', () => select(row, true));
  state.rows.push({ row, entry, text: entryLabel(entry).toLowerCase() });
  return row;
}

function markSoundness(item) {
  const s = soundness(item.entry);
  item.row.classList.remove('unchecked', 'sound', 'damaged');
  item.row.classList.add(s.cls);
  const mark = item.row.querySelector('.sound');
  mark.textContent = s.mark;
  mark.title = s.title;
}

// The folders of the paths as nested lists, in the order the directory first names them.
function buildTree(entries) {
  const tree = document.getElementById('tree');
  tree.replaceChildren();
  state.rows = [];
  const folders = new Map([['', tree]]);
  const folderOf = (path) => {
    if (folders.has(path)) return folders.get(path);
    const cut = path.lastIndexOf('/');
    const parent = folderOf(cut < 0 ? '' : path.slice(0, cut));
    const item = element('li', 'folder');
    item.setAttribute('role', 'none');
    item.append(element('div', 'folder-name', (cut < 0 ? path : path.slice(cut + 1)) + '/'));
    const list = element('ul');
    list.setAttribute('role', 'group');
    item.append(list);
    parent.append(item);
    folders.set(path, list);
    return list;
  };
  const leftOut = entries.filter((e) => e.path === null);
  for (const entry of entries) {
    if (entry.path === null) continue;
    const cut = entry.path.lastIndexOf('/');
    folderOf(cut < 0 ? '' : entry.path.slice(0, cut)).append(entryRow(entry, cut < 0 ? entry.path : entry.path.slice(cut + 1)));
  }
  if (leftOut.length > 0) {
    const item = element('li', 'folder');
    item.append(element('div', 'folder-name', 'Not written by extract'));
    const list = element('ul');
    list.setAttribute('role', 'group');
    for (const entry of leftOut) list.append(entryRow(entry, entry.name !== null ? entry.name : '0x' + entry.name_hex));
    item.append(list);
    tree.append(item);
  }
  for (const item of state.rows) markSoundness(item);
  if (state.rows.length > 0) state.rows[0].row.tabIndex = 0;
}

function visibleRows() {
  return state.rows.filter((item) => !item.row.classList.contains('hidden'));
}

function applyFilter() {
  const wanted = document.getElementById('filter').value.toLowerCase();
  for (const item of state.rows) item.row.classList.toggle('hidden', wanted !== '' && !item.text.includes(wanted));
  for (const folder of document.querySelectorAll('#tree li.folder')) {
    const shown = folder.querySelector('li.entry:not(.hidden)') !== null;
    folder.classList.toggle('hidden', !shown);
  }
}

function select(row, focus) {
  for (const item of state.rows) {
    item.row.setAttribute('aria-selected', item.row === row ? 'true' : 'false');
    item.row.tabIndex = item.row === row ? 0 : -1;
  }
  if (focus) row.focus();
  const item = state.rows.find((r) => r.row === row);
  if (item && state.selected !== item.entry.index) {
    state.selected = item.entry.index;
    showEntry(item.entry);
  }
}

async function download(entry) {
  const response = await api('/api/entries/' + entry.index);
  if (!response.ok) {
    setStatus('Not downloaded: ' + (await response.text()).trim());
    return;
  }
  const url = URL.createObjectURL(await response.blob());
  const link = element('a');
  link.href = url;
  link.download = baseName(entryLabel(entry));
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

function setStatus(text) {
  document.getElementById('status').textContent = text;
}

// Text when the bytes are UTF-8, else Shift-JIS; null for anything else. A piece cut from a
// longer entry may end inside a character: up to 2 bytes at its end are let go.
function decodeText(bytes, whole) {
  if (bytes.includes(0)) return null;
  for (const label of ['utf-8', 'shift_jis']) {
    for (let cut = 0; cut <= (whole ? 0 : 2) && cut < bytes.length; cut++) {
      try {
        return { text: new TextDecoder(label, { fatal: true }).decode(bytes.subarray(0, bytes.length - cut)), label };
      } catch (e) { /* the next cut, or the next encoding */ }
    }
  }
  return bytes.length === 0 ? { text: '', label: 'empty' } : null;
}

function hexView(bytes) {
  const lines = [];
  for (let at = 0; at < Math.min(bytes.length, HEX_BYTES); at += 16) {
    const part = Array.from(bytes.subarray(at, at + 16));
    const hex = part.map((b) => b.toString(16).padStart(2, '0')).join(' ');
    const ascii = part.map((b) => (b >= 0x20 && b < 0x7f ? String.fromCharCode(b) : '.')).join('');
    lines.push(at.toString(16).padStart(8, '0') + '  ' + hex.padEnd(48) + ' ' + ascii);
  }
  return lines.join('\n');
}

// A small picture drawn larger, a whole number of times its size, so that its pixels show.
function enlarge(image) {
  const times = Math.floor(MIN_SHOWN / Math.max(image.naturalWidth, image.naturalHeight, 1));
  if (times > 1) image.style.width = image.naturalWidth * times + 'px';
}

function problemBox(text, id) {
  const box = element('p', 'problem', text);
  if (id) box.id = id;
  return box;
}

async function showPicture(pane, entry, type) {
  const response = await api('/api/entries/' + entry.index);
  if (!response.ok) {
    pane.append(problemBox((await response.text()).trim(), 'preview-problem'));
    return;
  }
  const blob = new Blob([await response.arrayBuffer()], { type });
  const figure = element('figure', 'picture');
  const image = element('img');
  image.id = 'preview-image';
  image.alt = entryLabel(entry);
  const caption = element('figcaption');
  caption.id = 'preview-size';
  image.addEventListener('load', () => {
    caption.textContent = image.naturalWidth + ' × ' + image.naturalHeight + ' pixels';
    enlarge(image);
  });
  image.addEventListener('error', () => { caption.textContent = 'not a picture the browser shows'; });
  image.src = URL.createObjectURL(blob);
  figure.append(image, caption);
  pane.append(figure);
}

async function showStart(pane, entry) {
  const response = await api('/api/entries/' + entry.index, { Range: 'bytes=0-' + (PREVIEW_BYTES - 1) });
  if (!response.ok) {
    pane.append(problemBox((await response.text()).trim(), 'preview-problem'));
    return false;
  }
  const bytes = new Uint8Array(await response.arrayBuffer());
  const whole = bytes.length >= entry.unpacked_size;
  const part = element('div', 'entry-start');
  pane.append(part);
  const decoded = decodeText(bytes, whole);
  if (decoded !== null) {
    part.append(element('p', 'meta', 'Text, ' + decoded.label + (whole ? '' : ', its first ' + sizeText(bytes.length))));
    const text = element('pre', '', decoded.text);
    text.id = 'preview-text';
    part.append(text);
  } else {
    part.append(element('p', 'meta', 'Its first ' + Math.min(bytes.length, HEX_BYTES) + ' bytes'));
    const hex = element('pre', '', hexView(bytes));
    hex.id = 'preview-hex';
    part.append(hex);
  }
  return true;
}

async function showEntry(entry) {
  const pane = document.getElementById('preview');
  pane.replaceChildren();
  const title = element('h2', '', entryLabel(entry));
  title.id = 'preview-title';
  const meta = element('p', 'meta', sizeText(entry.unpacked_size) + ' (' + entry.unpacked_size + ' bytes), ' +
    methodOf(entry) + ', stored ' + entry.stored_size + ' bytes at ' + entry.offset);
  const save = element('button', '', 'Download');
  save.id = 'download';
  save.addEventListener('click', () => download(entry));
  pane.append(title, meta);
  if (entry.left_out !== null) pane.append(problemBox('extract writes no file: ' + entry.left_out));
  if (entry.problem) pane.append(problemBox('Damaged: ' + entry.problem, 'entry-problem'));
  pane.append(save);
  const type = IMAGE_TYPES[extension(entryLabel(entry))];
  if (type) {
    await showPicture(pane, entry, type);
    return;
  }
  if (await showStart(pane, entry)) await showRecords(pane, entry, null);
}

function recordCaption(record) {
  const name = (part) => (part.name !== null ? part.name : '0x' + part.name_hex);
  return name(record.base) + ' + ' + name(record.overlay) + ' at ' + record.x + ',' + record.y;
}

async function showRecord(figure, entry, composer, record) {
  const response = await api('/api/entries/' + entry.index + '/records/' + record.index + '.bmp?composer=' + composer);
  if (!response.ok) {
    figure.append(problemBox((await response.text()).trim()));
    figure.classList.add('record-failed');
    return;
  }
  const image = element('img', 'record-image');
  image.alt = recordCaption(record);
  image.addEventListener('load', () => enlarge(image));
  image.src = URL.createObjectURL(new Blob([await response.arrayBuffer()], { type: 'image/bmp' }));
  figure.append(image);
}

async function showRecords(pane, entry, composer) {
  if (entry.unpacked_size === 0 || entry.problem) return;
  const response = await api('/api/entries/' + entry.index + '/records' + (composer ? '?composer=' + composer : ''));
  if (!response.ok || state.selected !== entry.index) return;
  const index = await response.json();
  const old = pane.querySelector('.visual-index');
  if (old) old.remove();
  // An entry that reads as an index with neither record head is offered as one only when its
  // name says it may be one.
  const offered = index.suggested === null && composer === null;
  if (offered && extension(entryLabel(entry)) !== '.dat') return;
  const part = element('div', 'visual-index');
  const head = element('div', 'index-head');
  head.append(element('strong', '', offered ? 'Not read as a visual index (no record finds both its images)'
    : 'Visual index: ' + index.records.length + ' records'));
  const label = element('label', '', 'read with ');
  const choice = element('select');
  choice.id = 'composer';
  for (const [name, text] of Object.entries(COMPOSERS)) {
    const option = element('option', '', text + (name === index.suggested ? ' (suggested)' : ''));
    option.value = name;
    option.selected = name === index.composer;
    choice.append(option);
  }
  choice.addEventListener('change', () => { if (choice.value !== '') showRecords(pane, entry, choice.value); });
  label.append(choice);
  head.append(label);
  part.append(head);
  if (offered) {
    const none = element('option', '', 'choose a composer');
    none.value = '';
    none.selected = true;
    choice.prepend(none);
    pane.insertBefore(part, pane.querySelector('.entry-start'));
    return;
  }
  if (index.truncated_at !== null) part.append(problemBox('The index is truncated at offset ' + index.truncated_at));
  const grid = element('div', 'records');
  part.append(grid);
  pane.insertBefore(part, pane.querySelector('.entry-start'));
  for (const record of index.records.slice(0, RECORDS_SHOWN)) {
    const figure = element('figure', 'record');
    figure.append(element('figcaption', '', recordCaption(record)));
    grid.append(figure);
    await showRecord(figure, entry, index.composer, record);
    if (state.selected !== entry.index) return;
  }
  if (index.records.length > RECORDS_SHOWN)
    part.append(element('p', 'hint', (index.records.length - RECORDS_SHOWN) + ' more records not shown'));
}

function onTreeKey(event) {
  const rows = visibleRows();
  const at = rows.findIndex((item) => item.row === document.activeElement);
  if (at < 0) return;
  let next = -1;
  if (event.key === 'ArrowDown') next = Math.min(at + 1, rows.length - 1);
  else if (event.key === 'ArrowUp') next = Math.max(at - 1, 0);
  else if (event.key === 'Home') next = 0;
  else if (event.key === 'End') next = rows.length - 1;
  else if (event.key === 'PageDown') next = Math.min(at + 20, rows.length - 1);
  else if (event.key === 'PageUp') next = Math.max(at - 20, 0);
  else if (event.key === 'Enter' || event.key === ' ') next = at;
  else if (event.key === 'd' || event.key === 'D') {
    download(rows[at].entry);
    event.preventDefault();
    return;
  } else return;
  event.preventDefault();
  select(rows[next].row, true);
}

async function refresh() {
  const response = await api('/api/entries');
  if (!response.ok) {
    setStatus((await response.text()).trim());
    return;
  }
  const archive = await response.json();
  const first = state.archive === null;
  state.archive = archive;
  if (first) {
    document.getElementById('archive').textContent = archive.archive;
    document.title = archive.archive + ' - arcpack view';
    buildTree(archive.entries);
  } else {
    for (const item of state.rows) {
      item.entry = archive.entries[item.entry.index];
      markSoundness(item);
    }
  }
  const damaged = archive.entries.filter((e) => e.problem).length;
  setStatus(archive.entries.length + ' entries, ' + archive.method_name +
    (archive.checked ? (damaged > 0 ? ', ' + damaged + ' damaged' : ', all sound') : ', checking…'));
  if (!archive.checked) setTimeout(refresh, 700);
}

function start() {
  if (token === '') {
    setStatus('Open the address arcpack view printed, with its #token.');
    return;
  }
  document.getElementById('tree').addEventListener('keydown', onTreeKey);
  const filter = document.getElementById('filter');
  filter.addEventListener('input', applyFilter);
  filter.addEventListener('keydown', (event) => {
    if (event.key !== 'ArrowDown') return;
    const rows = visibleRows();
    if (rows.length > 0) select(rows[0].row, true);
    event.preventDefault();
  });
  document.addEventListener('keydown', (event) => {
    if (event.key === '/' && document.activeElement !== filter) {
      filter.focus();
      event.preventDefault();
    }
  });
  refresh();
}

start();
