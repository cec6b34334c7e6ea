// bench_bare_table ROWS WIDTH HEIGHT [figures]
//
// The floor of bench_desktop: a plain Qt table window with the grid's
// rows, columns and window size, holding the kinds of text the grid holds:
// the column captions on top, a Chinese name in the name column and short
// figures elsewhere. With "figures", every cell holds a figure, which
// spares it the Chinese font the grid cannot do without. It
// prints "tickwell: first paint" on stderr once its first frame is painted
// and handed to the window system, as Tickwell does with
// TICKWELL_REPORT_FIRST_PAINT set, and then runs until it is killed.

#include "gui/firstpaintreporter.h"
#include "mainwin/gridcolumns.h"

#include <QApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTableWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool figuresOnly = argc == 5 && std::strcmp(argv[4], "figures") == 0;
    if (argc != 4 && !figuresOnly) {
        std::fprintf(stderr, "usage: bench_bare_table ROWS WIDTH HEIGHT [figures]\n");
        return 2;
    }
    const int rows = std::atoi(argv[1]);
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);

    QTableWidget table(rows, kGridColumnCount);
    table.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    table.horizontalHeader()->hide();
    table.verticalHeader()->hide();
    table.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table.setFrameShape(QFrame::NoFrame);
    table.verticalHeader()->setMinimumSectionSize(1);
    table.verticalHeader()->setDefaultSectionSize(kGridRowHeight + 1);
    for (int c = 0; c < kGridColumnCount; ++c)
        table.setColumnWidth(c, kGridColumns[c].Width + 1);
    static const char* const kNames[] = {"浦发银行", "平安银行", "万科Ａ", "贵州茅台",
                                         "中国平安", "招商银行", "五粮液", "腾讯控股"};
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < kGridColumnCount; ++c) {
            QString text = QString::number((r * 37 + c * 11) % 1000 + 0.25, 'f', 2);
            if (!figuresOnly && r == 0)
                text = QString::fromUtf8(kGridColumns[c].Title);
            else if (!figuresOnly && c == kNameColumn)
                text = QString::fromUtf8(kNames[r % std::size(kNames)]);
            table.setItem(r, c, new QTableWidgetItem(text));
        }
    }
    // A window taller than the screen shows no more than the screen.
    const int screenHeight = QGuiApplication::primaryScreen()->geometry().height();
    table.setFixedSize(width, std::min(height, screenHeight));
    TFirstPaintReporter firstPaint(table.viewport());
    table.show();
    return app.exec();
}
