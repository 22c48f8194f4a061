#pragma once

#include <QFont>
#include <QList>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <functional>

class QPdfWriter;

// Content flowing down A4 pages: a block that does not fit on the page begins the next one,
// and each page gets its header and footer. The pages are drawn twice, the first time only to
// count them, so that every page can say "page x of y".
class PdfFlow {
public:
    PdfFlow(QPdfWriter& pdf, QPainter& painter, int pages, std::function<void(PdfFlow&)> decorate);

    QPainter& painter() { return m_painter; }
    int dpi() const { return m_dpi; }
    int left() const { return m_margin; }
    int width() const { return m_width; }
    int y() const { return m_y; }
    void moveDown(int height) { m_y += height; }
    int page() const { return m_page; }
    int pages() const { return m_pages; } // 0 while counting
    // The page's top and bottom as the header and footer may use them.
    int pageTop() const { return m_margin; }
    int pageBottom() const { return m_pageBottom; }

    QFont body() const { return m_body; }
    QFont bold() const { return m_bold; }
    QFont heading() const { return m_heading; }
    QFont title() const { return m_title; }
    QFont small() const { return m_small; }
    int lineHeight() const; // of the body font, with its spacing

    // Begins a new page unless height still fits on this one.
    void need(int height);
    void newPage();
    // Left-aligned columns at the given tenths of an inch from the margin, one line per row,
    // in the current font.
    void rows(const QList<int>& tenths, const QList<QStringList>& rows);
    // A wrapped paragraph across the width, in font.
    void paragraph(const QString& text, const QFont& font);
    // A section's heading, kept on the page with at least `keep` below it.
    void heading(const QString& text, int keep);

    void beginPage(); // the first page's decoration

private:
    QPdfWriter& m_pdf;
    QPainter& m_painter;
    std::function<void(PdfFlow&)> m_decorate;
    int m_pages;
    int m_page = 1;
    int m_dpi;
    int m_margin;
    int m_width;
    int m_top;
    int m_bottom;
    int m_pageBottom;
    int m_y;
    QFont m_body, m_bold, m_heading, m_title, m_small;
};

// Draws content into an A4 PDF at path; decorate draws each page's header and footer.
// Returns an empty string on success, else why the file could not be written.
QString WritePagedPdf(const QString& path, const QString& title, const QString& creator,
                      const std::function<void(PdfFlow&)>& content,
                      const std::function<void(PdfFlow&)>& decorate);
