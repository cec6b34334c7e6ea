// bench_bare_table ROWS WIDTH HEIGHT
//
// The floor of bench_desktop: a plain Qt table window with the grid's
// rows, columns and window size, every cell holding a short figure. It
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

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_bare_table ROWS WIDTH HEIGHT\n");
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
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < kGridColumnCount; ++c)
            table.setItem(
                r, c,
                new QTableWidgetItem(QString::number((r * 37 + c * 11) % 1000 + 0.25, 'f', 2)));
    }
    // A window taller than the screen shows no more than the screen.
    const int screenHeight = QGuiApplication::primaryScreen()->geometry().height();
    table.setFixedSize(width, std::min(height, screenHeight));
    TFirstPaintReporter firstPaint(table.viewport());
    table.show();
    return app.exec();
}
