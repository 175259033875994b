#!/usr/bin/python3
# Draws the icons of the plot tool and its plots (16x16 PNG) with the
# drawing helpers of make_icons.py. Run again after changing a drawing; the
# PNGs are kept.
import os

from make_icons import BLUE, GREEN, GREY, ORANGE, RED, circle, rect, render, write_png


def axes(top, right):
    shapes = [(GREY, rect(2, 2, 3, 14)), (GREY, rect(2, 13, 14, 14))]
    if top:
        shapes.append((RED, rect(2, 2, 14, 3)))
    if right:
        shapes.append((RED, rect(13, 2, 14, 14)))
    return shapes


WHITE = (245, 245, 250)
ICONS = {
    "clock.png": [(GREY, circle(8, 8, 7)), (WHITE, circle(8, 8, 5.5)), (GREY, rect(7.5, 3.5, 8.5, 8.5)),
                  (GREY, rect(7.5, 7.5, 11.5, 8.5))],
    "gauge.png": [(GREY, circle(8, 10, 7)), (WHITE, circle(8, 10, 5.5)), (WHITE, rect(0, 10, 16, 16)),
                  (RED, [(7.5, 10), (8.5, 10), (12, 5), (11.5, 4.5)])],
    "freq.png": [(BLUE, [(1, 13), (3, 13), (5, 4), (7, 13), (9, 13), (11, 7), (13, 13), (15, 13), (15, 14), (1, 14)])],
    "gear.png": [(GREY, circle(8, 8, 6)), (GREY, rect(7, 0.5, 9, 15.5)), (GREY, rect(0.5, 7, 15.5, 9)),
                 (WHITE, circle(8, 8, 2.5))],
    "xy.png": axes(False, False),
    "xyx.png": axes(True, False),
    "yxy.png": axes(False, True),
    "xyxy.png": axes(True, True),
    "replot.png": [(GREEN, [(3, 2), (14, 8), (3, 14)])],
    "transform.png": [(BLUE, rect(1, 3, 7, 13)), (ORANGE, rect(9, 3, 15, 13)), (GREY, [(6, 8), (10, 5), (10, 11)])],
    "QuickLink.png": [(BLUE, circle(5.5, 8, 4)), (WHITE, circle(5.5, 8, 2.3)), (BLUE, circle(10.5, 8, 4)),
                      (WHITE, circle(10.5, 8, 2.3))],
    "snapshot.png": [(GREY, rect(1, 4, 15, 14)), (GREY, rect(5, 2, 11, 4)), (WHITE, circle(8, 9, 3.5)),
                     (GREY, circle(8, 9, 2))],
    "contsnapshot.png": [(ORANGE, rect(1, 4, 15, 14)), (ORANGE, rect(5, 2, 11, 4)), (WHITE, circle(8, 9, 3.5)),
                         (ORANGE, circle(8, 9, 2))],
    "contsyncupdate.png": [(RED, rect(1, 4, 15, 14)), (RED, rect(5, 2, 11, 4)), (WHITE, circle(8, 9, 3.5)),
                           (RED, circle(8, 9, 2))],
    "refresh.png": [(GREEN, circle(8, 8, 6.5)), (WHITE, circle(8, 8, 4)), (WHITE, rect(8, 0, 16, 8)),
                    (GREEN, [(8, 0.5), (12, 3.2), (8, 6)])],
}

if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    for name, shapes in ICONS.items():
        write_png(os.path.join(here, name), render(shapes))
