#include "report/HtmlReport.h"

#include <algorithm>
#include <cstdio>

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
    const size_t start = s[0] == '-' ? 1 : 0;
    const size_t point = std::min(s.find('.'), s.size());
    std::string out = s.substr(0, start);
    for (size_t i = start; i < point; ++i) {
        if (i > start && (point - i) % 3 == 0) out += ',';
        out += s[i];
    }
    return out + s.substr(point);
}

// At most max characters of a UTF-8 text, with an ellipsis when cut.
std::string Shortened(const std::string& s, size_t max) {
    size_t chars = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
        if (chars++ == max) return s.substr(0, i) + "\u2026";
    }
    return s;
}

std::string BarChart(const std::string& id, const std::string& title, const std::vector<ValueTotal>& totals) {
    std::vector<ValueTotal> bars(totals.begin(), totals.begin() + static_cast<long>(std::min(totals.size(), kChartBars)));
    if (totals.size() > kChartBars) {
        ValueTotal rest;
        rest.Key = "";
        rest.Rows = 0;
        rest.Label = "others (" + std::to_string(totals.size() - kChartBars) + ")";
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
    std::string s = "<figure class=\"chart\" id=\"" + id + "\"><figcaption>" + HtmlEscape(title) +
                    "</figcaption>\n<svg role=\"img\" viewBox=\"0 0 " +
                    std::to_string(width) + " " + std::to_string(height) + "\" width=\"" + std::to_string(width) +
                    "\" height=\"" + std::to_string(height) + "\">\n";
    if (bars.empty()) s += "<text x=\"4\" y=\"16\">no suggestions</text>\n";
    for (size_t i = 0; i < bars.size(); ++i) {
        const ValueTotal& b = bars[i];
        const int y = static_cast<int>(i) * rowHeight + 3;
        const int w = max > 0 && b.Value > 0 ? std::max(1, static_cast<int>(b.Value / max * barWidth + 0.5)) : 0;
        std::string label = b.Key.empty() ? b.Label : b.Key + (b.Label.empty() || b.Label == b.Key ? "" : " " + b.Label);
        if (label.empty()) label = "(none)";
        s += "<g><title>" + HtmlEscape(label) + ": " + Grouped(b.Value, 2) + " (" + std::to_string(b.Rows) +
             " rows)</title><text x=\"" + std::to_string(labelWidth - 6) + "\" y=\"" + std::to_string(y + 15) +
             "\" text-anchor=\"end\">" + HtmlEscape(Shortened(label, 22)) + "</text><rect x=\"" +
             std::to_string(labelWidth) + "\" y=\"" + std::to_string(y + 2) + "\" width=\"" + std::to_string(w) +
             (b.Key.empty() && totals.size() > kChartBars && i + 1 == bars.size() ? "\" class=\"rest" : "") +
             "\" height=\"" + std::to_string(rowHeight - 6) + "\"/><text x=\"" + std::to_string(labelWidth + w + 6) +
             "\" y=\"" + std::to_string(y + 15) + "\">" + Grouped(b.Value, 2) + "</text></g>\n";
    }
    return s + "</svg></figure>\n";
}

void Fact(std::string& s, const std::string& name, const std::string& value) {
    s += "<dt>" + HtmlEscape(name) + "</dt><dd>" + HtmlEscape(value) + "</dd>\n";
}

std::string RunSection(const SuggestionReport& r) {
    std::string s = "<section id=\"run\"><h2>The run</h2>\n";
    const std::vector<std::string> warnings = ReportWarnings(r);
    if (!warnings.empty()) {
        s += "<div class=\"warn\" id=\"warnings\">";
        for (const std::string& w : warnings) s += "<p>" + HtmlEscape(w) + "</p>";
        s += "</div>\n";
    } else if (!r.Run) {
        s += "<p class=\"warn\">DHQLA holds no run row and DHQTA no suggestion: no run has left suggestions here, or "
             "the last one wrote none.</p>\n";
    }
    s += "<dl>\n";
    const Suggestion* first = r.Rows.empty() ? nullptr : &r.Rows.front();
    if (r.Run) {
        Fact(s, "Base date", r.Run->BaseDate);
        Fact(s, "Sales period", r.Run->SalesFrom + " .. " + r.Run->SalesTo);
        Fact(s, "Site", r.Run->Site);
    }
    // Which items the run was asked for lives only in its log: a run on a few items looks
    // like a run on all of them otherwise.
    Fact(s, "Items", !r.Outcome.ItemCondition.empty() ? r.Outcome.ItemCondition : "not known (no run log read)");
    if (first) Fact(s, "Need date", first->NeedDate);
    if (r.Run) Fact(s, "Formula", r.Run->Formula);
    std::string settings;
    if (first) settings = "B " + NumberText(first->B);
    if (r.Run) settings += (settings.empty() ? "" : ", ") + std::string("C ") + r.Run->C;
    if (first) settings += ", D " + NumberText(first->D);
    if (!settings.empty()) Fact(s, "Settings", settings);
    if (r.Run) {
        Fact(s, "Run by", r.Run->Creator + (r.Run->UserGroup.empty() ? "" : " (group " + r.Run->UserGroup + ")") +
                              (r.Run->Company.empty() ? "" : ", company " + r.Run->Company));
        Fact(s, "Run on", r.Run->CreateDate);
    }
    const RunOutcome& o = r.Outcome;
    // A log that is another run's has no counts of these rows to give.
    const std::string unknown = o.LogMismatch.empty() ? "not known (no run log read)" : "not known (see above)";
    Fact(s, "Commits", o.Commits && o.LogMismatch.empty() ? std::to_string(*o.Commits) : unknown);
    Fact(s, "Rollbacks", o.RollBacks && o.LogMismatch.empty() ? std::to_string(*o.RollBacks) : unknown);
    if (!o.RunLog.empty()) Fact(s, "Run log", o.RunLog);
    return s + "</dl></section>\n";
}

std::string SummarySection(const SuggestionReport& r) {
    long long toOrder = 0;
    double value = 0;
    for (const Suggestion& s : r.Rows) {
        toOrder += s.ToOrder();
        value += s.Value();
    }
    const size_t suppliers = ValueBySupplier(r.Rows).size();
    std::string s = "<section id=\"summary\"><h2>Summary</h2>\n<div class=\"cards\">";
    auto card = [&](const char* id, const std::string& figure, const char* what) {
        s += std::string("<div class=\"card\" id=\"") + id + "\"><b>" + figure + "</b><span>" + what + "</span></div>";
    };
    card("sum-items", Grouped(static_cast<double>(r.Rows.size()), 0), "items");
    card("sum-to-order", Grouped(static_cast<double>(toOrder), 0), "items to order");
    card("sum-value", Grouped(value, 2), "order value");
    card("sum-suppliers", Grouped(static_cast<double>(suppliers), 0), "suppliers");
    return s + "</div></section>\n";
}

std::string ChartSection(const SuggestionReport& r) {
    return "<section id=\"charts\" class=\"charts\">\n" +
           BarChart("chart-supplier", "Order value by supplier", ValueBySupplier(r.Rows)) +
           BarChart("chart-category", "Order value by item category", ValueByCategory(r.Rows)) + "</section>\n";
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
            JsonString(r.BaseUnit),  NumberText(r.OrderQty),  JsonString(r.OrderUnit), JsonString(r.OrderDate),
            JsonString(r.Supplier),  JsonString(r.SupplierName), NumberText(r.Price), JsonString(r.PriceUnit),
            NumberText(r.Value()),   JsonString(r.Spec),
        };
        for (size_t k = 0; k < std::size(fields); ++k) s += (k ? "," : "") + fields[k];
        s += ']';
    }
    return s + "\n]";
}

const char* const kStyle = R"CSS(
:root { --ink: #1d2733; --muted: #5d6b7a; --line: #d8dee6; --band: #f4f6f9; --accent: #2a6fb0; }
* { box-sizing: border-box; }
body { margin: 0; padding: 20px 28px; font: 14px/1.45 "Noto Sans CJK SC", "WenQuanYi Zen Hei", "Microsoft YaHei", sans-serif; color: var(--ink); }
h1 { font-size: 22px; margin: 0 0 2px; } h2 { font-size: 16px; margin: 22px 0 8px; }
.sub { color: var(--muted); margin: 0; }
.preview { background: #fff4d6; border: 1px solid #e5c06a; padding: 8px 12px; margin: 12px 0; }
.warn { color: #9a3b00; }
dl { display: grid; grid-template-columns: max-content 1fr; gap: 2px 16px; margin: 0; }
dt { color: var(--muted); } dd { margin: 0; word-break: break-all; }
.cards { display: grid; grid-template-columns: repeat(2, max-content); gap: 12px; }
.card { border: 1px solid var(--line); border-radius: 6px; padding: 8px 14px; min-width: 130px; }
.card b { display: block; font-size: 20px; } .card span { color: var(--muted); }
.charts { display: flex; gap: 24px; flex-wrap: wrap; margin-top: 18px; }
figure { margin: 0; } figcaption { font-weight: bold; margin-bottom: 4px; }
svg text { font-size: 12px; fill: var(--ink); } svg rect { fill: var(--accent); } svg rect.rest { fill: #9fb8d3; }
.top { display: flex; gap: 48px; flex-wrap: wrap; align-items: flex-start; }
.controls { display: flex; gap: 12px; align-items: center; flex-wrap: wrap; margin-bottom: 8px; }
.controls input[type=search] { width: 260px; padding: 4px 6px; }
table { border-collapse: collapse; width: 100%; }
th, td { border-bottom: 1px solid var(--line); padding: 3px 6px; text-align: left; white-space: nowrap; }
th { background: var(--band); cursor: pointer; user-select: none; position: sticky; top: 0; }
th[aria-sort=ascending]::after { content: " \25B2"; } th[aria-sort=descending]::after { content: " \25BC"; }
td.n, th.n { text-align: right; }
tbody tr:nth-child(even) { background: #fafbfc; }
tfoot td { font-weight: bold; border-top: 2px solid var(--ink); }
.pager { margin-top: 8px; display: flex; gap: 10px; align-items: center; }
)CSS";

const char* const kScript = R"JS(
(function () {
  'use strict';
  var el = function (id) { return document.getElementById(id); };
  var rows = JSON.parse(el('report-data').textContent);
  var PAGE = %PAGE%;
  // Row positions: 0 item, 1 name, 2 category, 3 A, 4 F, 5 G, 6 H, 7 base qty, 8 base unit,
  // 9 order qty, 10 order unit, 11 order date, 12 supplier, 13 supplier name, 14 price,
  // 15 price unit, 16 value, 17 spec.
  var COLS = [
    { i: 0 }, { i: 1 }, { i: 2 }, { i: 3, n: 3 }, { i: 4, n: 3 }, { i: 5, n: 3 }, { i: 6, n: 3 },
    { i: 7, n: 3, u: 8 }, { i: 9, n: 3, u: 10 }, { i: 11 }, { i: 12, s: 13 }, { i: 14, n: 4, u: 15, per: true },
    { i: 16, n: 2, keep: true }
  ];
  var hay = rows.map(function (r) {
    return [r[0], r[1], r[2], r[12], r[13], r[17]].join('\u0001').toLowerCase();
  });
  var view = [], sortCol = -1, sortDir = 1, page = 0;

  function num(v, d, keep) {
    var s = Number(v).toFixed(d);
    if (!keep && s.indexOf('.') >= 0) s = s.replace(/0+$/, '').replace(/\.$/, '');
    var neg = s.charAt(0) === '-' ? '-' : '';
    if (neg) s = s.slice(1);
    var p = s.indexOf('.'), whole = p < 0 ? s : s.slice(0, p), frac = p < 0 ? '' : s.slice(p);
    return neg + whole.replace(/\B(?=(\d{3})+$)/g, ',') + frac;
  }
  function cellText(r, c) {
    var v = r[c.i];
    if (c.n !== undefined) {
      var t = num(v, c.n, c.keep);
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
    o.textContent = (k || '(none)') + (suppliers[k] ? ' ' + suppliers[k] : '');
    supplierBox.appendChild(o);
  });

  function filter() {
    var q = el('filter').value.trim().toLowerCase();
    var bySupplier = supplierBox.selectedIndex > 0, supplier = supplierBox.value;
    var only = el('to-order').checked;
    view = [];
    for (var k = 0; k < rows.length; k++) {
      if (bySupplier && rows[k][12] !== supplier) continue;
      if (only && !(rows[k][9] > 0)) continue;
      if (q && hay[k].indexOf(q) < 0) continue;
      view.push(k);
    }
    order();
    page = 0;
    render();
  }
  function order() {
    if (sortCol < 0) return;
    var i = COLS[sortCol].i, numeric = COLS[sortCol].n !== undefined;
    view.sort(function (a, b) {
      var x = rows[a][i], y = rows[b][i];
      var c = numeric ? x - y : (x < y ? -1 : x > y ? 1 : 0);
      return c !== 0 ? c * sortDir : a - b;
    });
  }
  function render() {
    var pages = Math.max(1, Math.ceil(view.length / PAGE));
    if (page >= pages) page = pages - 1;
    var body = document.createElement('tbody');
    body.id = 'rows';
    var from = page * PAGE, to = Math.min(view.length, from + PAGE);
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
    el('total-label').textContent = 'Total of the ' + num(view.length, 0) + ' rows shown (' + num(toOrder, 0) + ' to order)';
    el('total-value').textContent = num(value, 2, true);
    var shown = el('shown');
    shown.dataset.count = String(view.length);
    shown.textContent = view.length === rows.length ? num(rows.length, 0) + ' rows'
      : num(view.length, 0) + ' of ' + num(rows.length, 0) + ' rows';
    el('page').textContent = view.length ? 'rows ' + num(from + 1, 0) + '\u2013' + num(to, 0) + ', page ' + (page + 1) + ' of ' + pages : 'no rows';
    el('prev').disabled = page === 0;
    el('next').disabled = page + 1 >= pages;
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

  var heads = document.querySelectorAll('#table thead th');
  Array.prototype.forEach.call(heads, function (th, c) {
    th.addEventListener('click', function () { sortBy(c); });
    th.addEventListener('keydown', function (e) { if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); sortBy(c); } });
  });
  var pending = 0;
  el('filter').addEventListener('input', function () { clearTimeout(pending); pending = setTimeout(filter, 120); });
  supplierBox.addEventListener('change', filter);
  el('to-order').addEventListener('change', filter);
  el('prev').addEventListener('click', function () { page--; render(); });
  el('next').addEventListener('click', function () { page++; render(); });
  filter();
  document.body.dataset.ready = 'yes';
})();
)JS";

const char* const kHeads[] = {"Item", "Name", "Category", "A", "F", "G", "H", "Base quantity", "Suggestion",
                              "Order date", "Supplier", "Price", "Value"};

}  // namespace

std::string SuggestionsHtml(const SuggestionReport& r) {
    std::string s =
        "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">\n"
        // Nothing leaves the page: no fetch, no image, no font, no frame from anywhere.
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
        "script-src 'unsafe-inline'; img-src data:; base-uri 'none'; form-action 'none'\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>DHQB01 suggestions " +
        HtmlEscape(r.Database) + "</title>\n<style>" + kStyle + "</style></head>\n<body>\n";
    s += "<header><h1>Replenishment suggestions DHQB01</h1><p class=\"sub\">Company database " +
         HtmlEscape(r.Database) + (r.Queue.empty() ? "" : ", queue " + HtmlEscape(r.Queue)) + ", report made " +
         HtmlEscape(r.MadeAt) + "</p>\n";
    if (!r.Outcome.Preview.empty())
        s += "<p class=\"preview\" id=\"preview\">Preview: this run ran on a snapshot of the databases in " +
             HtmlEscape(r.Outcome.Preview) + "; the live databases were not changed.</p>\n";
    s += "</header>\n";
    s += "<div class=\"top\">" + RunSection(r) + SummarySection(r) + "</div>\n" + ChartSection(r);
    s += "<section id=\"table\"><h2>Suggestions</h2>\n<div class=\"controls\">"
         "<input type=\"search\" id=\"filter\" placeholder=\"Filter: item, name, category, supplier\" "
         "aria-label=\"Filter by text\">"
         "<select id=\"supplier\" aria-label=\"Supplier\"><option value=\"\">All suppliers</option></select>"
         "<label><input type=\"checkbox\" id=\"to-order\"> To order only</label>"
         "<span id=\"shown\"></span></div>\n<table><thead><tr>";
    for (size_t i = 0; i < std::size(kHeads); ++i)
        s += std::string("<th tabindex=\"0\" aria-sort=\"none\"") + (i >= 3 && i <= 8 ? " class=\"n\"" : "") +
             (i >= 11 ? " class=\"n\"" : "") + ">" + kHeads[i] + "</th>";
    s += "</tr></thead>\n<tbody id=\"rows\"></tbody>\n<tfoot><tr><td colspan=\"" + std::to_string(std::size(kHeads) - 1) +
         "\" id=\"total-label\"></td><td class=\"n\" id=\"total-value\"></td></tr></tfoot></table>\n"
         "<div class=\"pager\"><button id=\"prev\" type=\"button\">\u2039 Previous</button><span id=\"page\"></span>"
         "<button id=\"next\" type=\"button\">Next \u203a</button></div></section>\n";
    s += "<script type=\"application/json\" id=\"report-data\">" + RowData(r.Rows) + "</script>\n";
    std::string script = kScript;
    const std::string page = std::to_string(kPageRows);
    script.replace(script.find("%PAGE%"), 6, page);
    s += "<script>" + script + "</script>\n</body></html>\n";
    return s;
}

}  // namespace report
