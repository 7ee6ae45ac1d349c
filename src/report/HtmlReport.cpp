// The report as one self-contained page: its markup, style, script, charts and data block.
#include "report/HtmlReport.h"

#include <algorithm>
#include <cstdio>

#include "report/PageWords.h"
#include "report/ReportText.h"

namespace report {

namespace {

// Rows of a page; the table renders no more at a time.
constexpr int kPageRows = 100;
// Bars of a chart; the rest is summed in one more.
constexpr size_t kChartBars = 12;

// 1234567.891 with two decimals as "1,234,567.89".
std::string Grouped(double value, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    const std::string s = buf;
    // The sign is set aside so that no comma can follow it: -123456 gives "-123,456" and not
    // "-,123,456".
    const size_t start = s[0] == '-' ? 1 : 0;
    // With no decimals there is no point, and the end of the text takes its place.
    const size_t point = std::min(s.find('.'), s.size());
    std::string out = s.substr(0, start);
    for (size_t i = start; i < point; ++i) {
        // A comma goes where the digits left before the point are a multiple of three. For
        // "1234567.89" the point is at 7, so commas come before positions 1 and 4.
        if (i > start && (point - i) % 3 == 0) out += ',';
        out += s[i];
    }
    return out + s.substr(point);
}

// At most max characters of a UTF-8 text, with an ellipsis when cut.
std::string Shortened(const std::string& s, size_t max) {
    size_t chars = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character, so only first bytes are counted and a
        // cut never falls inside a character.
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
        // Reached at the first byte of character max + 1. A text of exactly max characters comes
        // back whole, without an ellipsis.
        if (chars++ == max) return s.substr(0, i) + "\u2026";
    }
    return s;
}

std::string BarChart(const std::string& id, const std::string& title, const std::vector<ValueTotal>& totals,
                     const PageWords& w) {
    std::vector<ValueTotal> bars(totals.begin(), totals.begin() + static_cast<long>(std::min(totals.size(), kChartBars)));
    if (totals.size() > kChartBars) {
        ValueTotal rest;
        rest.Key = "";
        rest.Rows = 0;
        rest.Label = Filled(w.Others, {std::to_string(totals.size() - kChartBars)});
        for (size_t i = kChartBars; i < totals.size(); ++i) {
            rest.Value += totals[i].Value;
            rest.Rows += totals[i].Rows;
        }
        bars.push_back(rest);
    }
    double max = 0;
    for (const ValueTotal& b : bars) max = std::max(max, b.Value);
    const int rowHeight = 22, labelWidth = 190, barWidth = 230, width = labelWidth + barWidth + 100;
    const int height = rowHeight * static_cast<int>(std::max<size_t>(bars.size(), 1)) + 6;
    // The viewBox lets the chart shrink with a narrow screen; width and height are its
    // size where there is room.
    std::string s = "<figure class=\"chart\" id=\"" + id + "\"><figcaption>" + HtmlEscape(title) +
                    "</figcaption>\n<svg role=\"img\" viewBox=\"0 0 " +
                    std::to_string(width) + " " + std::to_string(height) + "\" width=\"" + std::to_string(width) +
                    "\" height=\"" + std::to_string(height) + "\">\n";
    if (bars.empty()) s += std::string("<text x=\"4\" y=\"16\">") + HtmlEscape(w.NoSuggestions) + "</text>\n";
    for (size_t i = 0; i < bars.size(); ++i) {
        const ValueTotal& b = bars[i];
        const int y = static_cast<int>(i) * rowHeight + 3;
        const int bw = max > 0 && b.Value > 0 ? std::max(1, static_cast<int>(b.Value / max * barWidth + 0.5)) : 0;
        std::string label = b.Key.empty() ? b.Label : b.Key + (b.Label.empty() || b.Label == b.Key ? "" : " " + b.Label);
        if (label.empty()) label = w.NoneText;
        s += "<g><title>" + HtmlEscape(label) + ": " + Grouped(b.Value, 2) + " (" +
             HtmlEscape(Filled(w.RowCount, {Grouped(static_cast<double>(b.Rows), 0)})) +
             ")</title><text x=\"" + std::to_string(labelWidth - 6) + "\" y=\"" + std::to_string(y + 15) +
             "\" text-anchor=\"end\">" + HtmlEscape(Shortened(label, 22)) + "</text><rect x=\"" +
             std::to_string(labelWidth) + "\" y=\"" + std::to_string(y + 2) + "\" width=\"" + std::to_string(bw) +
             (b.Key.empty() && totals.size() > kChartBars && i + 1 == bars.size() ? "\" class=\"rest" : "") +
             "\" height=\"" + std::to_string(rowHeight - 6) + "\"/><text x=\"" + std::to_string(labelWidth + bw + 6) +
             "\" y=\"" + std::to_string(y + 15) + "\">" + Grouped(b.Value, 2) + "</text></g>\n";
    }
    return s + "</svg></figure>\n";
}

// Escapes both parts, so callers pass plain text; text escaped beforehand would show its entities.
void Fact(std::string& s, const std::string& name, const std::string& value) {
    s += "<dt>" + HtmlEscape(name) + "</dt><dd>" + HtmlEscape(value) + "</dd>\n";
}

// "B 14, C 7, D 3" as the run had them: B and D of the first row, C of the run row.
std::string Constants(const SuggestionReport& r) {
    const Suggestion* first = r.Rows.empty() ? nullptr : &r.Rows.front();
    std::string settings;
    if (first) settings = "B " + NumberText(first->B);
    if (r.Run) settings += (settings.empty() ? "" : ", ") + std::string("C ") + r.Run->C;
    if (first) settings += ", D " + NumberText(first->D);
    return settings;
}

std::string RunSection(const SuggestionReport& r, const PageWords& w) {
    std::string s = std::string("<section id=\"run\"><h2>") + HtmlEscape(w.RunHeading) + "</h2>\n";
    const std::vector<std::string> warnings = ReportWarnings(r, w);
    if (!warnings.empty()) {
        s += "<div class=\"warn\" id=\"warnings\">";
        for (const std::string& line : warnings) s += "<p>" + HtmlEscape(line) + "</p>";
        s += "</div>\n";
    } else if (!r.Run) {
        s += std::string("<p class=\"warn\">") + HtmlEscape(w.NoRunRow) + "</p>\n";
    }
    s += "<dl>\n";
    const Suggestion* first = r.Rows.empty() ? nullptr : &r.Rows.front();
    if (r.Run) {
        Fact(s, w.BaseDate, DateText(r.Run->BaseDate));
        Fact(s, w.SalesPeriod, DateText(r.Run->SalesFrom) + " .. " + DateText(r.Run->SalesTo));
        Fact(s, w.Site, r.Run->Site);
    }
    // Which items the run was asked for lives only in its log: a run on a few items looks
    // like a run on all of them otherwise.
    Fact(s, w.ItemsAsked, !r.Outcome.ItemCondition.empty() ? r.Outcome.ItemCondition : std::string(w.NotKnown));
    if (first) Fact(s, w.NeedDate, DateText(first->NeedDate));
    if (r.Run) Fact(s, w.Formula, r.Run->Formula);
    if (const std::string settings = Constants(r); !settings.empty()) Fact(s, w.Settings, settings);
    if (r.Run) {
        Fact(s, w.RunBy, r.Run->Creator + (r.Run->UserGroup.empty() ? "" : Filled(w.Group, {r.Run->UserGroup})) +
                             (r.Run->Company.empty() ? "" : Filled(w.Company, {r.Run->Company})));
        Fact(s, w.RunOn, DateText(r.Run->CreateDate));
    }
    const RunOutcome& o = r.Outcome;
    // A log that is another run's has no counts of these rows to give.
    const char* unknown = o.LogMismatch.empty() ? w.NotKnown : w.NotKnownSeeAbove;
    Fact(s, w.Commits, o.Commits && o.LogMismatch.empty() ? std::to_string(*o.Commits) : unknown);
    Fact(s, w.RollBacks, o.RollBacks && o.LogMismatch.empty() ? std::to_string(*o.RollBacks) : unknown);
    if (!o.RunLog.empty()) Fact(s, w.RunLog, o.RunLog);
    return s + "</dl></section>\n";
}

std::string SummarySection(const SuggestionReport& r, const PageWords& w) {
    long long toOrder = 0;
    double value = 0;
    for (const Suggestion& s : r.Rows) {
        toOrder += s.ToOrder();
        value += s.Value();
    }
    const size_t suppliers = ValueBySupplier(r.Rows).size();
    std::string s = std::string("<section id=\"summary\"><h2>") + HtmlEscape(w.SummaryHeading) +
                    "</h2>\n<div class=\"cards\">";
    auto card = [&](const char* id, const std::string& figure, const char* what) {
        s += std::string("<div class=\"card\" id=\"") + id + "\"><b>" + figure + "</b><span>" + HtmlEscape(what) +
             "</span></div>";
    };
    card("sum-items", Grouped(static_cast<double>(r.Rows.size()), 0), w.Items);
    card("sum-to-order", Grouped(static_cast<double>(toOrder), 0), w.ItemsToOrder);
    card("sum-value", Grouped(value, 2), w.OrderValue);
    card("sum-suppliers", Grouped(static_cast<double>(suppliers), 0), w.Suppliers);
    return s + "</div></section>\n";
}

std::string ChartSection(const SuggestionReport& r, const PageWords& w) {
    return "<section id=\"charts\" class=\"charts\">\n" +
           BarChart("chart-supplier", w.BySupplier, ValueBySupplier(r.Rows), w) +
           BarChart("chart-category", w.ByCategory, ValueByCategory(r.Rows), w) + "</section>\n";
}

// What A to H and the quantity, date and money columns mean, so that the page reads
// without a manual.
std::string LegendSection(const SuggestionReport& r, const PageWords& w) {
    std::string s = std::string("<section id=\"legend\"><h2>") + HtmlEscape(w.LegendHeading) +
                    "</h2>\n<dl class=\"legend\">\n";
    const std::string constants = Constants(r);
    for (const LegendLine* line : {&w.A, &w.F, &w.G, &w.H, &w.B, &w.C, &w.D, &w.BaseQuantity, &w.Suggestion,
                                   &w.OrderDate, &w.Price, &w.Value}) {
        std::string meaning = line->Meaning;
        if (line == &w.D && !constants.empty()) meaning += Filled(w.BcdValues, {constants});
        Fact(s, line->Term, meaning);
    }
    if (r.Run) Fact(s, w.Formula, r.Run->Formula);
    return s + "</dl></section>\n";
}

// One array per row, the page's script reads them by position.
std::string RowData(const std::vector<Suggestion>& rows) {
    std::string s = "[";
    for (size_t i = 0; i < rows.size(); ++i) {
        const Suggestion& r = rows[i];
        s += i ? ",\n[" : "\n[";
        const std::string fields[] = {
            JsonString(r.Item),      JsonString(r.Name),      JsonString(r.Category),  NumberText(r.A),
            NumberText(r.F),         NumberText(r.G),         NumberText(r.H),         NumberText(r.BaseQty),
            JsonString(r.BaseUnit),  NumberText(r.OrderQty),  JsonString(r.OrderUnit), JsonString(DateText(r.OrderDate)),
            JsonString(r.Supplier),  JsonString(r.SupplierName), NumberText(r.Price), JsonString(r.PriceUnit),
            NumberText(r.Value()),   JsonString(r.Spec),
        };
        for (size_t k = 0; k < std::size(fields); ++k) s += (k ? "," : "") + fields[k];
        s += ']';
    }
    return s + "\n]";
}

// The texts the page's script writes, as a JSON object.
std::string ScriptWords(const PageWords& w) {
    const std::pair<const char*, const char*> words[] = {
        {"total", w.Total},   {"rows", w.Rows},   {"rowsOf", w.RowsOf},       {"noRows", w.NoRows},
        {"fromTo", w.RowsFromTo}, {"pageOf", w.PageOf}, {"none", w.NoneText}, {"filter", w.Filter},
        {"supplier", w.Supplier}, {"toOrder", w.ToOrderOnly},
    };
    std::string s = "{";
    for (const auto& [key, text] : words) s += (s.size() > 1 ? "," : "") + JsonString(key) + ":" + JsonString(text);
    return s + "}";
}

const char* const kStyle = R"CSS(
:root { --ink: #1d2733; --muted: #5d6b7a; --line: #d8dee6; --band: #f4f6f9; --accent: #2a6fb0; }
* { box-sizing: border-box; }
body { margin: 0; padding: 20px 28px; font: 14px/1.45 "Noto Sans CJK SC", "WenQuanYi Zen Hei", "Microsoft YaHei", sans-serif; color: var(--ink); }
html:lang(zh-TW) body { font-family: "Noto Sans CJK TC", "WenQuanYi Zen Hei", "Microsoft JhengHei", sans-serif; }
h1 { font-size: 22px; margin: 0 0 2px; } h2 { font-size: 16px; margin: 22px 0 8px; }
.sub { color: var(--muted); margin: 0; }
.preview { background: #fff4d6; border: 1px solid #e5c06a; padding: 8px 12px; margin: 12px 0; }
.warn { color: #9a3b00; }
dl { display: grid; grid-template-columns: max-content 1fr; gap: 2px 16px; margin: 0; }
dt { color: var(--muted); } dd { margin: 0; word-break: break-all; }
#legend { flex: 1 1 340px; max-width: 640px; } #legend dl { font-size: 13px; }
dl.legend { gap: 1px 12px; } dl.legend dd { word-break: normal; overflow-wrap: anywhere; color: var(--muted); }
dl.legend dt { color: var(--ink); }
.cards { display: grid; grid-template-columns: repeat(2, max-content); gap: 12px; }
.card { border: 1px solid var(--line); border-radius: 6px; padding: 8px 14px; min-width: 130px; }
.card b { display: block; font-size: 20px; } .card span { color: var(--muted); }
.charts { display: flex; gap: 24px; flex-wrap: wrap; margin-top: 18px; }
figure { margin: 0; max-width: 100%; } figcaption { font-weight: bold; margin-bottom: 4px; }
svg { max-width: 100%; height: auto; }
svg text { font-size: 12px; fill: var(--ink); } svg rect { fill: var(--accent); } svg rect.rest { fill: #9fb8d3; }
.top { display: flex; gap: 20px 36px; flex-wrap: wrap; align-items: flex-start; }
.top > section { min-width: 0; max-width: 100%; }
.controls { display: flex; gap: 12px; align-items: center; flex-wrap: wrap; margin-bottom: 8px; }
.controls input[type=search] { width: 260px; max-width: 100%; padding: 4px 6px; }
.controls select { max-width: 100%; }
/* The table scrolls in its own box, both ways, so that its header stays in sight. */
.table-box { overflow: auto; max-width: 100%; max-height: 78vh; border-bottom: 1px solid var(--line); }
table { border-collapse: collapse; width: 100%; }
th, td { border-bottom: 1px solid var(--line); padding: 3px 6px; text-align: left; white-space: nowrap; }
th { background: var(--band); cursor: pointer; user-select: none; position: sticky; top: 0; }
th[aria-sort=ascending]::after { content: " \25B2"; } th[aria-sort=descending]::after { content: " \25BC"; }
td.n, th.n { text-align: right; }
tbody tr:nth-child(even) { background: #fafbfc; }
tfoot td { font-weight: bold; border-top: 2px solid var(--ink); background: #fff; position: sticky; bottom: 0; }
.pager { margin-top: 8px; display: flex; gap: 10px; align-items: center; flex-wrap: wrap; }
.pager input { width: 5em; }
.print-only { display: none; }
@media (max-width: 600px) {
  body { padding: 12px; }
  .top { gap: 8px; }
}
@media print {
  body { padding: 0; font-size: 10pt; }
  .controls, .pager { display: none; }
  .print-only { display: block; }
  .table-box { overflow: visible; max-height: none; border: 0; }
  th { position: static; cursor: auto; }
  th[aria-sort]::after { content: none; }
  tr { break-inside: avoid; }
  .charts, .top { break-inside: avoid; }
}
)CSS";

const char* const kScript = R"JS(
(function () {
  'use strict';
  var el = function (id) { return document.getElementById(id); };
  var rows = JSON.parse(el('report-data').textContent);
  var WORDS = JSON.parse(el('report-words').textContent);
  var pageSize = %PAGE%;
  // Texts in the page's language, as a reader of it expects them ordered: pinyin for
  // zh-CN, strokes for zh-TW.
  var collator = new Intl.Collator(document.documentElement.lang, { numeric: true });
  function fill(text) {
    var args = arguments;
    return text.replace(/\{(\d)\}/g, function (m, k) { return String(args[+k + 1]); });
  }
  // Row positions: 0 item, 1 name, 2 category, 3 A, 4 F, 5 G, 6 H, 7 base qty, 8 base unit,
  // 9 order qty, 10 order unit, 11 order date, 12 supplier, 13 supplier name, 14 price,
  // 15 price unit, 16 value, 17 spec. n and x: the fewest and most decimals shown; t: a
  // text of the page's language, sorted by the collator.
  var COLS = [
    { i: 0 }, { i: 1, t: true }, { i: 2, t: true }, { i: 3, n: 0, x: 3 }, { i: 4, n: 0, x: 3 },
    { i: 5, n: 0, x: 3 }, { i: 6, n: 0, x: 3 }, { i: 7, n: 0, x: 3, u: 8 }, { i: 9, n: 0, x: 3, u: 10 }, { i: 11 },
    { i: 12, s: 13 }, { i: 14, n: 2, x: 4, u: 15, per: true }, { i: 16, n: 2, x: 2 }
  ];
  // What the filter box searches: the texts the table shows, nothing it does not.
  var hay = null;
  function haystack() {
    if (!hay) hay = rows.map(function (r) { return [r[0], r[1], r[2], r[12], r[13]].join('\u0001').toLowerCase(); });
    return hay;
  }
  var view = [], sortCol = -1, sortDir = 1, page = 0, printing = false;
  // Per text column, each row's place in the collator's order, made on its first sort.
  var ranks = [];

  // One form for every number: grouped thousands, at least min and at most max decimals.
  function num(v, min, max) {
    var s = Number(v).toFixed(max === undefined ? min : max);
    if (max !== undefined && max > min) {
      var cut = s.length - (max - min);
      s = s.slice(0, cut) + s.slice(cut).replace(/0+$/, '');
      if (min === 0) s = s.replace(/\.$/, '');
    }
    var neg = s.charAt(0) === '-' ? '-' : '';
    if (neg) s = s.slice(1);
    var p = s.indexOf('.'), whole = p < 0 ? s : s.slice(0, p), frac = p < 0 ? '' : s.slice(p);
    return neg + whole.replace(/\B(?=(\d{3})+$)/g, ',') + frac;
  }
  function cellText(r, c) {
    var v = r[c.i];
    if (c.n !== undefined) {
      var t = num(v, c.n, c.x);
      if (c.u !== undefined && r[c.u]) t += (c.per ? '/' : ' ') + r[c.u];
      return t;
    }
    if (c.s !== undefined && r[c.s]) return v + ' ' + r[c.s];
    return v;
  }

  // No prototype: a supplier code may be any text, "__proto__" too.
  var supplierBox = el('supplier'), suppliers = Object.create(null);
  rows.forEach(function (r) { if (!(r[12] in suppliers)) suppliers[r[12]] = r[13]; });
  Object.keys(suppliers).sort().forEach(function (k) {
    var o = document.createElement('option');
    o.value = k;
    o.textContent = (k || WORDS.none) + (suppliers[k] ? ' ' + suppliers[k] : '');
    supplierBox.appendChild(o);
  });

  function filter() {
    var q = el('filter').value.trim().toLowerCase();
    var bySupplier = supplierBox.selectedIndex > 0, supplier = supplierBox.value;
    var only = el('to-order').checked;
    var texts = q ? haystack() : null;
    view = [];
    for (var k = 0; k < rows.length; k++) {
      if (bySupplier && rows[k][12] !== supplier) continue;
      if (only && !(rows[k][9] > 0)) continue;
      if (q && texts[k].indexOf(q) < 0) continue;
      view.push(k);
    }
    var said = [];
    if (q) said.push(fill(WORDS.filter, el('filter').value.trim()));
    if (bySupplier) said.push(WORDS.supplier + ' ' + supplierBox.options[supplierBox.selectedIndex].textContent);
    if (only) said.push(WORDS.toOrder);
    el('print-note').textContent = said.join('; ');
    order();
    page = 0;
    render();
  }
  function rankOf(i) {
    if (!ranks[i]) {
      var byText = rows.map(function (r, k) { return k; });
      byText.sort(function (a, b) { return collator.compare(rows[a][i], rows[b][i]); });
      var rank = new Int32Array(rows.length);
      for (var k = 0, at = 0; k < byText.length; k++) {
        if (k > 0 && rows[byText[k]][i] !== rows[byText[k - 1]][i]) at = k;
        rank[byText[k]] = at;
      }
      ranks[i] = rank;
    }
    return ranks[i];
  }
  function order() {
    if (sortCol < 0) return;
    var c = COLS[sortCol], i = c.i;
    var cmp;
    if (c.n !== undefined) {
      cmp = function (a, b) { return rows[a][i] - rows[b][i]; };
    } else if (c.t) {
      var rank = rankOf(i);
      cmp = function (a, b) { return rank[a] - rank[b]; };
    } else {
      cmp = function (a, b) { var x = rows[a][i], y = rows[b][i]; return x < y ? -1 : x > y ? 1 : 0; };
    }
    view.sort(function (a, b) { var d = cmp(a, b); return d !== 0 ? d * sortDir : a - b; });
  }
  function pages() { return Math.max(1, Math.ceil(view.length / pageSize)); }
  function render() {
    var count = pages();
    if (page >= count) page = count - 1;
    if (page < 0) page = 0;
    var body = document.createElement('tbody');
    body.id = 'rows';
    // On paper every row the filter keeps.
    var from = printing ? 0 : page * pageSize, to = printing ? view.length : Math.min(view.length, from + pageSize);
    for (var k = from; k < to; k++) {
      var r = rows[view[k]], tr = document.createElement('tr');
      for (var c = 0; c < COLS.length; c++) {
        var td = document.createElement('td');
        td.textContent = cellText(r, COLS[c]);
        if (COLS[c].n !== undefined) td.className = 'n';
        tr.appendChild(td);
      }
      body.appendChild(tr);
    }
    el('rows').replaceWith(body);
    var value = 0, toOrder = 0;
    for (var v = 0; v < view.length; v++) { value += rows[view[v]][16]; if (rows[view[v]][9] > 0) toOrder++; }
    el('total-label').textContent = fill(WORDS.total, num(view.length, 0), num(toOrder, 0));
    el('total-value').textContent = num(value, 2);
    var shown = el('shown');
    shown.dataset.count = String(view.length);
    shown.textContent = view.length === rows.length ? fill(WORDS.rows, num(rows.length, 0))
      : fill(WORDS.rowsOf, num(view.length, 0), num(rows.length, 0));
    el('print-count').textContent = shown.textContent;
    el('page').textContent = view.length ? fill(WORDS.fromTo, num(from + 1, 0), num(to, 0)) : WORDS.noRows;
    var number = el('page-number');
    number.max = String(count);
    number.value = String(page + 1);
    el('page-count').textContent = fill(WORDS.pageOf, num(count, 0));
    el('prev').disabled = page === 0;
    el('next').disabled = page + 1 >= count;
  }
  function sortBy(c) {
    sortDir = sortCol === c ? -sortDir : 1;
    sortCol = c;
    var heads = document.querySelectorAll('#table thead th');
    for (var h = 0; h < heads.length; h++)
      heads[h].setAttribute('aria-sort', h === c ? (sortDir > 0 ? 'ascending' : 'descending') : 'none');
    order();
    page = 0;
    render();
  }
  function goTo(p) { page = p; render(); }
  function setPrinting(on) { if (printing !== on) { printing = on; render(); } }

  var heads = document.querySelectorAll('#table thead th');
  Array.prototype.forEach.call(heads, function (th, c) {
    th.addEventListener('click', function () { sortBy(c); });
    th.addEventListener('keydown', function (e) { if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); sortBy(c); } });
  });
  var pending = 0;
  el('filter').addEventListener('input', function () { clearTimeout(pending); pending = setTimeout(filter, 120); });
  supplierBox.addEventListener('change', filter);
  el('to-order').addEventListener('change', filter);
  el('prev').addEventListener('click', function () { goTo(page - 1); });
  el('next').addEventListener('click', function () { goTo(page + 1); });
  el('page-number').addEventListener('change', function () {
    var p = parseInt(this.value, 10);
    goTo(isNaN(p) ? page : Math.min(Math.max(p, 1), pages()) - 1);
  });
  el('page-size').addEventListener('change', function () {
    var first = page * pageSize;
    pageSize = parseInt(this.value, 10) || pageSize;
    goTo(Math.floor(first / pageSize));
  });
  // The browser's print (beforeprint) and print media however it comes (a print preview,
  // an emulated medium) both get every row.
  window.addEventListener('beforeprint', function () { setPrinting(true); });
  window.addEventListener('afterprint', function () { setPrinting(window.matchMedia('print').matches); });
  window.matchMedia('print').addEventListener('change', function (e) { setPrinting(e.matches); });
  filter();
  document.body.dataset.ready = 'yes';
})();
)JS";

// The page sizes the pager offers; the first page shows kPageRows.
constexpr int kPageSizes[] = {25, 50, 100, 200, 500, 1000};

}  // namespace

std::string SuggestionsHtml(const SuggestionReport& r, Language language) {
    const PageWords& w = WordsOf(language);
    std::string s =
        std::string("<!DOCTYPE html>\n<html lang=\"") + LanguageTag(language) + "\"><head><meta charset=\"utf-8\">\n"
        // Nothing leaves the page: no fetch, no image, no font, no frame from anywhere.
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
        "script-src 'unsafe-inline'; img-src data:; base-uri 'none'; form-action 'none'\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
        HtmlEscape(Filled(w.Title, {r.Database})) + "</title>\n<style>" + kStyle + "</style></head>\n<body>\n";
    s += "<header><h1>" + HtmlEscape(w.Heading) + "</h1><p class=\"sub\">" +
         HtmlEscape(Filled(w.Database, {r.Database}) + (r.Queue.empty() ? "" : Filled(w.Queue, {r.Queue})) +
                    Filled(w.MadeAt, {DateText(r.MadeAt)})) +
         "</p>\n";
    if (!r.Outcome.Preview.empty())
        s += "<p class=\"preview\" id=\"preview\">" + HtmlEscape(Filled(w.Preview, {r.Outcome.Preview})) + "</p>\n";
    s += "</header>\n";
    s += "<div class=\"top\">" + RunSection(r, w) + SummarySection(r, w) + LegendSection(r, w) + "</div>\n" +
         ChartSection(r, w);
    s += std::string("<section id=\"table\"><h2>") + HtmlEscape(w.TableHeading) +
         "</h2>\n<div class=\"controls\"><input type=\"search\" id=\"filter\" placeholder=\"" + HtmlEscape(w.FilterHint) +
         "\" aria-label=\"" + HtmlEscape(w.FilterLabel) + "\"><select id=\"supplier\" aria-label=\"" +
         HtmlEscape(w.SupplierLabel) + "\"><option value=\"\">" + HtmlEscape(w.AllSuppliers) +
         "</option></select><label><input type=\"checkbox\" id=\"to-order\"> " + HtmlEscape(w.ToOrderOnly) +
         "</label><span id=\"shown\"></span></div>\n"
         // On paper the controls are gone; these lines say what the filter kept.
         "<p class=\"print-only\"><span id=\"print-note\"></span> <span id=\"print-count\"></span></p>\n"
         "<div class=\"table-box\"><table><thead><tr>";
    const std::pair<const char*, const LegendLine*> heads[] = {
        {w.Item, nullptr}, {w.Name, nullptr}, {w.Category, nullptr}, {w.A.Term, &w.A}, {w.F.Term, &w.F},
        {w.G.Term, &w.G}, {w.H.Term, &w.H}, {w.BaseQuantity.Term, &w.BaseQuantity},
        {w.Suggestion.Term, &w.Suggestion}, {w.OrderDate.Term, &w.OrderDate}, {w.Supplier, nullptr},
        {w.Price.Term, &w.Price}, {w.Value.Term, &w.Value}};
    for (size_t i = 0; i < std::size(heads); ++i) {
        const bool number = (i >= 3 && i <= 8) || i >= 11;
        s += std::string("<th tabindex=\"0\" aria-sort=\"none\"") + (number ? " class=\"n\"" : "") +
             (heads[i].second ? " title=\"" + HtmlEscape(heads[i].second->Meaning) + "\"" : std::string()) + ">" +
             HtmlEscape(heads[i].first) + "</th>";
    }
    s += "</tr></thead>\n<tbody id=\"rows\"></tbody>\n<tfoot><tr><td colspan=\"" + std::to_string(std::size(heads) - 1) +
         "\" id=\"total-label\"></td><td class=\"n\" id=\"total-value\"></td></tr></tfoot></table></div>\n"
         "<div class=\"pager\"><button id=\"prev\" type=\"button\">" + HtmlEscape(w.Previous) +
         "</button><label>" + HtmlEscape(w.PageLabel) +
         " <input type=\"number\" id=\"page-number\" min=\"1\" value=\"1\" inputmode=\"numeric\"></label>"
         "<span id=\"page-count\"></span><button id=\"next\" type=\"button\">" + HtmlEscape(w.Next) +
         "</button><span id=\"page\"></span><label>" + HtmlEscape(w.PageSize) + " <select id=\"page-size\">";
    for (int size : kPageSizes)
        s += "<option" + std::string(size == kPageRows ? " selected" : "") + ">" + std::to_string(size) + "</option>";
    s += "</select></label></div></section>\n";
    s += "<script type=\"application/json\" id=\"report-data\">" + RowData(r.Rows) + "</script>\n";
    s += "<script type=\"application/json\" id=\"report-words\">" + ScriptWords(w) + "</script>\n";
    std::string script = kScript;
    const std::string page = std::to_string(kPageRows);
    script.replace(script.find("%PAGE%"), 6, page);
    s += "<script>" + script + "</script>\n</body></html>\n";
    return s;
}

}  // namespace report
