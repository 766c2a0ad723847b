/*
 * Keeps each sample unsorted in a plain vector and works out the order statistics on a sorted copy
 * when asked, so samples may be added between prints.
 */
#pragma once

// Round trips in milliseconds, printed as their median, 99th percentile and maximum.

#include <algorithm>
#include <cstdio>
#include <vector>

struct LatencyFigures
{
    std::vector<double> ms;

    double at(double q) const
    {
        if (ms.empty())
            return 0;
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        // Rounds to the nearest index: with 200 samples, 0.99 gives 197.51, so index 197.
        return s[std::min(s.size() - 1, size_t(q * double(s.size() - 1) + 0.5))];
    }
    void print(const char *what, int width = 46) const
    {
        std::printf("%-*s %5zu runs   p50 %7.2f ms   p99 %7.2f ms   max %7.2f ms\n", width, what, ms.size(), at(0.5),
                    at(0.99), ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()));
    }
};
