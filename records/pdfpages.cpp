/*
 * Lays flowing text out on A4 pages and writes it as a PDF in two passes. WritePagedPdf renders
 * into a memory buffer to learn the page count, then renders again to the real path with that
 * count. PdfFlow keeps a cursor, m_y, which rows, paragraph and heading move down after asking
 * need for room; need turns the page and has decorate draw on the new one. Both callbacks run in
 * both passes, so they must lay out the same content each time or the total will not match.
 */
#include "records/pdfpages.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetrics>
#include <QPageSize>
#include <QPdfWriter>
#include <optional>

using namespace Qt::StringLiterals;

PdfFlow::PdfFlow(QPdfWriter& pdf, QPainter& painter, int pages,
                 std::function<void(PdfFlow&)> decorate)
    : m_pdf(pdf), m_painter(painter), m_decorate(std::move(decorate)), m_pages(pages),
      m_dpi(pdf.resolution()) {
    m_margin = m_dpi * 2 / 3;
    m_width = pdf.width() - 2 * m_margin;
    m_pageBottom = pdf.height() - m_margin;
    // Room for the header above and the footer below the content.
    m_top = m_margin + m_dpi * 6 / 10;
    m_bottom = m_pageBottom - m_dpi * 5 / 10;
    m_y = m_top;
    m_body = painter.font();
    m_body.setPointSizeF(9.5);
    m_bold = m_body;
    m_bold.setBold(true);
    m_heading = m_bold;
    m_heading.setPointSizeF(11);
    m_title = m_bold;
    m_title.setPointSizeF(17);
    m_small = m_body;
    m_small.setPointSizeF(8);
    painter.setFont(m_body);
}

int PdfFlow::lineHeight() const {
    return QFontMetrics(m_body, &m_pdf).height() * 7 / 5;
}

void PdfFlow::beginPage() {
    // Pen and font changes made by decorate are undone, so a page break in the middle of rows goes
    // on in the caller's font. The cursor is not put back: a decorate that calls moveDown shifts
    // the content.
    const QFont font = m_painter.font();
    m_painter.save();
    m_decorate(*this);
    m_painter.restore();
    m_painter.setFont(font);
}

void PdfFlow::newPage() {
    m_pdf.newPage();
    ++m_page;
    m_y = m_top;
    beginPage();
}

void PdfFlow::need(int height) {
    // At m_top a block too tall for the page is drawn anyway, since a new page would give it no
    // more room.
    if (m_y + height > m_bottom && m_y > m_top)
        newPage();
}

void PdfFlow::rows(const QList<int>& tenths, const QList<QStringList>& rows) {
    const int line = lineHeight();
    const int ascent = QFontMetrics(m_painter.font(), &m_pdf).ascent();
    for (const QStringList& row : rows) {
        need(line);
        // At 300 dpi a value of 15 puts the column 450 dots right of the margin. Cells without a
        // column are dropped.
        for (int i = 0; i < row.size() && i < tenths.size(); ++i)
            m_painter.drawText(m_margin + m_dpi * tenths.at(i) / 10, m_y + ascent, row.at(i));
        m_y += line;
    }
}

void PdfFlow::paragraph(const QString& text, const QFont& font) {
    m_painter.setFont(font);
    // Measured in the font just set; the height of 100 inches only gives the wrapped text room to
    // grow.
    const QRect bounds =
        m_painter.boundingRect(QRect(m_margin, 0, m_width, 100 * m_dpi), Qt::TextWordWrap, text);
    need(bounds.height());
    m_painter.drawText(QRect(m_margin, m_y, m_width, bounds.height()), Qt::TextWordWrap, text);
    m_y += bounds.height() + lineHeight() / 3;
    m_painter.setFont(m_body);
}

void PdfFlow::heading(const QString& text, int keep) {
    // Added before need, so a heading that moves to a new page loses this gap when newPage resets
    // m_y.
    m_y += lineHeight() / 2;
    const int height = QFontMetrics(m_heading, &m_pdf).height() * 3 / 2;
    need(height + keep);
    m_painter.setFont(m_heading);
    m_painter.drawText(m_margin, m_y + QFontMetrics(m_heading, &m_pdf).ascent(), text);
    m_y += height;
    m_painter.setFont(m_body);
}

namespace {

// Draws the whole document onto pdf; returns the pages it took.
std::optional<int> Render(QPdfWriter& pdf, int pages, const std::function<void(PdfFlow&)>& content,
                          const std::function<void(PdfFlow&)>& decorate) {
    QPainter painter;
    if (!painter.begin(&pdf))
        return std::nullopt;
    PdfFlow flow(pdf, painter, pages, decorate);
    flow.beginPage();
    content(flow);
    if (!painter.end())
        return std::nullopt;
    return flow.page();
}

void SetUp(QPdfWriter& pdf, const QString& title, const QString& creator) {
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setResolution(300);
    pdf.setTitle(title);
    pdf.setCreator(creator);
}

} // namespace

QString WritePagedPdf(const QString& path, const QString& title, const QString& creator,
                      const std::function<void(PdfFlow&)>& content,
                      const std::function<void(PdfFlow&)>& decorate) {
    // QPdfWriter does not report a file it cannot create; try it first.
    {
        // Opening creates the file or empties an existing one. The scope closes it before
        // QPdfWriter opens the same path.
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly))
            return probe.errorString();
    }
    QBuffer scratch;
    scratch.open(QIODevice::WriteOnly);
    std::optional<int> pages;
    {
        QPdfWriter counting(&scratch);
        SetUp(counting, title, creator);
        pages = Render(counting, 0, content, decorate);
    }
    if (!pages)
        return u"cannot start the PDF"_s;
    QPdfWriter pdf(path);
    SetUp(pdf, title, creator);
    if (!Render(pdf, *pages, content, decorate))
        return u"cannot finish the PDF"_s;
    return {};
}
