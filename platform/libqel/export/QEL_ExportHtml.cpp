// QEL_ExportHtml: HTML report writer.
#include "libqel/export/QEL_ExportHtml.h"

#include "libkor/text/ZOT_Escape.h"
#include "libkor/text/ZOT_Format.h"
#include "libqel/export/QEL_ExportSink.h"

#include <cinttypes>
#include <cstdio>

namespace {

// Writes the page front to back into the sink's buffer: Begin puts out the head, the field tables
// and the start of the results table, WriteRow adds the rows, and End closes what is open and
// appends the script. Up to row STATIC_ROWS a result becomes a table row, and in a large report it
// is also collected as JSON in m_pending. CloseTable then ends the table and places that JSON
// behind it, and later rows go to the sink as JSON only. m_chunkRows counts on across this change,
// so the separators and block limits stay right.
const char kStyle[] = R"(<style>
body{font-family:"DejaVu Sans",Arial,sans-serif;font-size:13px;color:#202020;margin:0 16px 16px}
header{background:#2b4f85;color:#fff;padding:6px 10px;margin:0 -16px 12px;display:flex;justify-content:space-between}
h1{font-size:20px;color:#204060;margin:8px 0}
table{border-collapse:collapse;margin:8px 0 16px}
th,td{border:1px solid #c8c8c8;padding:3px 6px;text-align:left;vertical-align:top}
th{background:#e0e0e0}
table.info th{width:200px}
table.info td{overflow-wrap:anywhere}
table.results th{cursor:pointer;user-select:none;white-space:nowrap}
table.results th.asc::after{content:" \25B2"}
table.results th.desc::after{content:" \25BC"}
td.path{overflow-wrap:break-word}
td.num{text-align:right}
td.num,td.date{white-space:nowrap}
tbody tr:nth-child(even){background:#f4f6f8}
#pager{margin:8px 0;display:flex;gap:6px;align-items:center}
</style>
)";

// Takes its rows from the JSON blocks if the page has some, otherwise from the table's own cells,
// and then replaces the table body with one page of rows at a time. Rows are arrays indexed by
// column position, so the header cells, the data attributes and the JSON must share one column
// order. Texts enter the page as text nodes, never as markup. The element ids and the class of the
// data blocks are repeated in the C++ strings and must change together.
const char kScript[] = R"(<script>
(function(){
var table=document.getElementById('results');if(!table)return;
var body=table.tBodies[0],heads=table.tHead.rows[0].cells;
var sizeCol=+table.getAttribute('data-size'),nameCol=+table.getAttribute('data-name');
var rows=[],chunks=document.querySelectorAll('script.trv-rows'),i,j;
if(chunks.length){for(i=0;i<chunks.length;i++){var part=JSON.parse(chunks[i].textContent);for(j=0;j<part.length;j++)rows.push(part[j]);}}
else{for(i=0;i<body.rows.length;i++){var cells=body.rows[i].cells,row=[];for(j=0;j<cells.length;j++)row.push(j==sizeCol?+cells[j].getAttribute('data-v'):cells[j].textContent);rows.push(row);}}
var shown=rows,page=0,size=100,sortCol=-1,desc=false,query='';
var info=document.getElementById('pageinfo');
function fmt(c,v){return c==sizeCol?Number(v).toLocaleString('en-US'):(v===null?'':v);}
var dateCols=(table.getAttribute('data-dates')||'').split(',').filter(function(x){return x!=='';}).map(Number);
function path(td,v){var parts=String(v).split('/');for(var k=0;k<parts.length;k++){td.appendChild(document.createTextNode(parts[k]+(k+1<parts.length?'/':'')));if(k+1<parts.length)td.appendChild(document.createElement('wbr'));}}
function render(){var pages=Math.max(1,Math.ceil(shown.length/size));if(page>=pages)page=pages-1;if(page<0)page=0;
var frag=document.createDocumentFragment(),end=Math.min(shown.length,(page+1)*size);
for(var r=page*size;r<end;r++){var tr=document.createElement('tr');for(var c=0;c<shown[r].length;c++){var td=document.createElement('td');if(c==nameCol){td.className='path';path(td,fmt(c,shown[r][c]));}else td.textContent=fmt(c,shown[r][c]);if(c==sizeCol)td.className='num';else if(dateCols.indexOf(c)>=0)td.className='date';tr.appendChild(td);}frag.appendChild(tr);}
body.textContent='';body.appendChild(frag);
info.textContent=shown.length?('Rows '+(page*size+1)+'-'+end+' of '+shown.length+(shown.length!=rows.length?' (filtered from '+rows.length+')':'')):'No rows';}
function apply(){if(sortCol>=0){var c=sortCol,d=desc?-1:1;rows.sort(function(a,b){var x=a[c],y=b[c];if(c!=sizeCol){x=String(x);y=String(y);}return x<y?-d:x>y?d:0;});}
shown=query?rows.filter(function(r){return String(r[nameCol]).toLowerCase().indexOf(query)>=0;}):rows;page=0;render();}
document.getElementById('first').onclick=function(){page=0;render();};
document.getElementById('prev').onclick=function(){page--;render();};
document.getElementById('next').onclick=function(){page++;render();};
document.getElementById('last').onclick=function(){page=Math.ceil(shown.length/size)-1;render();};
document.getElementById('pagesize').onchange=function(){size=+this.value;page=0;render();};
document.getElementById('filter').oninput=function(){query=this.value.toLowerCase();apply();};
for(i=0;i<heads.length;i++)(function(c){heads[c].onclick=function(){desc=sortCol==c?!desc:false;sortCol=c;
for(var k=0;k<heads.length;k++)heads[k].className='';heads[c].className=desc?'desc':'asc';apply();};})(i);
document.getElementById('pager').style.display='';render();
})();
</script>
)";

// Hidden until the last step of the script shows it, so a reader without scripts sees no dead
// buttons.
const char kPager[] = R"(<div id="pager" style="display:none">
<button id="first">&laquo;</button><button id="prev">&lsaquo;</button><button id="next">&rsaquo;</button><button id="last">&raquo;</button>
<select id="pagesize"><option>100</option><option>500</option><option>1000</option></select>
<input id="filter" type="search" placeholder="Filter by name"><span id="pageinfo"></span>
</div>
)";

// A path cell: the path may break after each '/' (and nowhere else unless one folder name is wider
// than the column); dates and numbers never break.
void AppendPathCell(std::string& out, std::string_view path) {
    // The cell is left open here; WriteRow adds the closing tag after its switch, as for the other
    // columns.
    out.append("<td class=\"path\">");
    size_t start = 0;
    // Each piece runs up to and including its slash: "/home/a" gives "/" and "home/", each
    // followed by a break mark, and the rest "a" is added after the loop. The pieces are escaped
    // one by one so that the break mark itself stays markup.
    for (size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', start)) {
        ZOT_AppendHtml(out, path.substr(start, slash + 1 - start));
        out.append("<wbr>");
        start = slash + 1;
    }
    ZOT_AppendHtml(out, path.substr(start));
}

void AppendFieldTable(std::string& out, const std::vector<std::pair<std::string, std::string>>& fields) {
    if (fields.empty()) return;
    out.append("<table class=\"info\">\n");
    for (const auto& [name, value] : fields) {
        out.append("<tr><th>");
        ZOT_AppendHtml(out, name);
        out.append("</th><td>");
        ZOT_AppendHtml(out, value);
        out.append("</td></tr>\n");
    }
    out.append("</table>\n");
}

// A JSON string that is safe inside a script element.
void AppendScriptString(std::string& out, std::string& scratch, std::string_view text) {
    // The scratch string is emptied first, so text must not point into it.
    scratch.clear();
    ZOT_AppendJson(scratch, text);
    out.push_back('"');
    size_t start = 0;
    for (size_t i = 0; i < scratch.size(); ++i) {
        const char c = scratch[i];
        if (c != '<' && c != '>' && c != '&') continue;
        out.append(scratch.data() + start, i - start);
        out.append(c == '<' ? "\\u003c" : c == '>' ? "\\u003e" : "\\u0026");
        start = i + 1;
    }
    out.append(scratch.data() + start, scratch.size() - start);
    out.push_back('"');
}

} // namespace

int QEL_ExportHtml::Begin(const QEL_ExportContext& context, uint32_t* /*error*/) {
    // Only the pointer is kept, and WriteRow and End read through it, so the context must outlive
    // the call to End.
    m_context = &context;
    std::string& out = context.sink->Buffer();
    out.append("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>");
    ZOT_AppendHtml(out, context.title);
    out.append("</title>\n");
    out.append(kStyle);
    out.append("</head>\n<body>\n<header><span>");
    ZOT_AppendHtml(out, context.settings->productName);
    out.append("</span><span>");
    ZOT_AppendHtml(out, context.generated);
    out.append("</span></header>\n<h1>");
    ZOT_AppendHtml(out, context.title);
    out.append("</h1>\n");
    AppendFieldTable(out, context.facts);
    AppendFieldTable(out, context.summary);
    if (context.columnCount > 0) {
        // With 1000 expected rows the table alone holds them all; from 1001 on, the rows also go
        // out as JSON, including those that are in the table.
        m_dataRows = context.expectedRows > STATIC_ROWS;
        out.append(kPager);
        // The marker for "no size column" is written as -1 below, which equals no column index in
        // the script, so no column is then treated as a number.
        uint32_t sizeColumn = 0xFFFFFFFF;
        uint32_t nameColumn = 0;
        for (uint32_t i = 0; i < context.columnCount; ++i) {
            if (context.columns[i] == QEL_COLUMN_SIZE) sizeColumn = i;
            if (context.columns[i] == QEL_COLUMN_NAME) nameColumn = i;
        }
        char attributes[96];
        snprintf(attributes, sizeof(attributes), " data-size=\"%d\" data-name=\"%" PRIu32 "\"",
                 sizeColumn == 0xFFFFFFFF ? -1 : static_cast<int>(sizeColumn), nameColumn);
        // The list holds positions in this report, not column codes: for name, size, modified and
        // created it is "2,3". The script uses it to give the cells it builds the same class as
        // the static ones.
        std::string dates;
        for (uint32_t i = 0; i < context.columnCount; ++i) {
            const uint32_t column = context.columns[i];
            if (column != QEL_COLUMN_MODIFIED && column != QEL_COLUMN_CREATED &&
                column != QEL_COLUMN_ACCESSED)
                continue;
            if (!dates.empty()) dates.push_back(',');
            QEL_AppendNumber(dates, i);
        }
        out.append("<table id=\"results\" class=\"results\"").append(attributes);
        out.append(" data-dates=\"").append(dates).append("\">\n<thead><tr>");
        for (uint32_t i = 0; i < context.columnCount; ++i)
            out.append("<th>").append(QEL_GetExportColumnCaption(context.columns[i])).append("</th>");
        out.append("</tr></thead>\n<tbody>\n");
        m_tableOpen = true;
    }
    return context.sink->Flushed();
}

void QEL_ExportHtml::AppendDataRow(std::string& out, const QEL_ExportRow& row) {
    const QEL_ExportContext& context = *m_context;
    const tagZOT_FILE_FIND_RESULT* record = row.record;
    // The count says whether this row starts a block or continues one. It is not reset when the
    // output changes from m_pending to the sink, so row 1001 correctly begins with a comma after
    // the 1000 collected rows.
    out.push_back(m_chunkRows == 0 ? '[' : ',');
    out.append("\n[");
    for (uint32_t i = 0; i < context.columnCount; ++i) {
        if (i) out.push_back(',');
        switch (context.columns[i]) {
        case QEL_COLUMN_NAME:
            AppendScriptString(out, m_scratch, row.shownName);
            break;
        case QEL_COLUMN_SIZE:
            // Written without quotes, so the script sorts sizes by value and not as text.
            QEL_AppendNumber(out, record->size);
            break;
        case QEL_COLUMN_TYPE:
            AppendScriptString(out, m_scratch, row.typeText);
            break;
        case QEL_COLUMN_MODIFIED:
            AppendScriptString(out, m_scratch, context.clock->Text(0, record->fileDate.lastWriteTime));
            break;
        case QEL_COLUMN_CREATED:
            AppendScriptString(out, m_scratch, context.clock->Text(1, record->fileDate.creationTime));
            break;
        case QEL_COLUMN_ACCESSED:
            AppendScriptString(out, m_scratch, context.clock->Text(2, record->fileDate.lastAccessTime));
            break;
        case QEL_COLUMN_OWNER:
            AppendScriptString(out, m_scratch, row.owner);
            break;
        case QEL_COLUMN_ATTRIBUTES:
            AppendScriptString(out, m_scratch, row.attributes);
            break;
        case QEL_COLUMN_RULE:
            AppendScriptString(out, m_scratch, row.ruleName);
            break;
        case QEL_COLUMN_RULE_DATA:
            AppendScriptString(out, m_scratch, row.ruleData);
            break;
        default:
            // A placeholder keeps the later values at their column positions; the script shows
            // null as an empty cell.
            out.append("null");
            break;
        }
    }
    out.push_back(']');
    // A full block is closed and the next one opened at once, but its "[" waits for the next row.
    // With 12,000 rows the blocks hold 5000, 5000 and 2000; with exactly 10,000 a third block
    // stands open and empty until End completes it.
    if (++m_chunkRows == CHUNK_ROWS) {
        out.append("]</script>\n<script type=\"application/json\" class=\"trv-rows\">");
        m_chunkRows = 0;
    }
}

// Runs once per report that has columns: from WriteRow at row STATIC_ROWS, or from End when fewer
// rows came. The data element has to wait until here because the collected JSON would otherwise
// stand between the table's rows. It is left open for the rows still to come, and End closes it.
void QEL_ExportHtml::CloseTable(std::string& out) {
    out.append("</tbody>\n</table>\n");
    m_tableOpen = false;
    if (m_dataRows) {
        out.append("<script type=\"application/json\" class=\"trv-rows\">");
        out.append(m_pending);
        m_pending.clear();
        // Clearing alone may keep the memory, and nothing more is collected once the table is
        // closed.
        m_pending.shrink_to_fit();
    }
}

int QEL_ExportHtml::WriteRow(const QEL_ExportRow& row, uint32_t* /*error*/) {
    const QEL_ExportContext& context = *m_context;
    std::string& out = context.sink->Buffer();
    // The table was closed at row STATIC_ROWS, so this row exists only as data and is written
    // straight behind the earlier data.
    if (!m_tableOpen) {
        AppendDataRow(out, row);
        return context.sink->Flushed();
    }
    const tagZOT_FILE_FIND_RESULT* record = row.record;
    out.append("<tr>");
    for (uint32_t i = 0; i < context.columnCount; ++i) {
        switch (context.columns[i]) {
        case QEL_COLUMN_NAME:
            AppendPathCell(out, row.shownName);
            break;
        case QEL_COLUMN_SIZE: {
            char number[64];
            // The cell carries the size twice: formatted for the reader, and as plain digits in
            // data-v, from which the script reads the number when the page has no JSON blocks.
            ZOT_FormatCount(record->size, number, sizeof(number));
            out.append("<td class=\"num\" data-v=\"");
            char digits[24];
            snprintf(digits, sizeof(digits), "%" PRIu64, record->size);
            out.append(digits).append("\">").append(number);
            break;
        }
        case QEL_COLUMN_TYPE:
            out.append("<td>").append(row.typeText);
            break;
        case QEL_COLUMN_MODIFIED:
            out.append("<td class=\"date\">").append(context.clock->Text(0, record->fileDate.lastWriteTime));
            break;
        case QEL_COLUMN_CREATED:
            out.append("<td class=\"date\">").append(context.clock->Text(1, record->fileDate.creationTime));
            break;
        case QEL_COLUMN_ACCESSED:
            out.append("<td class=\"date\">").append(context.clock->Text(2, record->fileDate.lastAccessTime));
            break;
        case QEL_COLUMN_OWNER:
            out.append("<td>");
            ZOT_AppendHtml(out, row.owner);
            break;
        case QEL_COLUMN_ATTRIBUTES:
            out.append("<td>").append(row.attributes);
            break;
        case QEL_COLUMN_RULE:
            out.append("<td>");
            ZOT_AppendHtml(out, row.ruleName);
            break;
        case QEL_COLUMN_RULE_DATA:
            out.append("<td>");
            ZOT_AppendHtml(out, row.ruleData);
            break;
        default:
            out.append("<td>");
            break;
        }
        out.append("</td>");
    }
    out.append("</tr>\n");
    // The row must be collected before the table is closed, since CloseTable writes out m_pending
    // and empties it; the other way round, row 1000 would be absent from the data.
    if (m_dataRows) AppendDataRow(m_pending, row);
    if (row.number >= STATIC_ROWS) CloseTable(out);
    return context.sink->Flushed();
}

int QEL_ExportHtml::End(uint32_t* /*error*/) {
    std::string& out = m_context->sink->Buffer();
    if (m_context->columnCount > 0) {
        // Still open when the report had fewer than STATIC_ROWS results, or none.
        if (m_tableOpen) CloseTable(out);
        // A count of 0 means that the open block has no "[" yet, either because no row came or
        // because the last one filled its block, so an empty array is written to keep it valid
        // JSON.
        if (m_dataRows) out.append(m_chunkRows == 0 ? "[]</script>\n" : "]</script>\n");
        // The script runs as soon as it is read, so it must follow the table, the pager and all
        // data blocks it looks up.
        out.append(kScript);
    }
    out.append("</body>\n</html>\n");
    return 1;
}
