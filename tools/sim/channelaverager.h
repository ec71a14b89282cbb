#pragma once

#include <array>
#include <cmath>
#include <numbers>

// Running means of the eight channels of a sample. Headings are averaged as directions, so 350 and
// 10 degrees give 0 rather than 180.
namespace nimbal::sim {

class ChannelAverager
{
public:
    void add(int channel, double value, bool heading)
    {
        if (heading) {
            const double r = value * std::numbers::pi / 180.0;
            m_sin[channel] += std::sin(r);
            m_cos[channel] += std::cos(r);
        }
        m_sum[channel] += value;
        ++m_count[channel];
    }

    [[nodiscard]] bool empty(int channel) const { return m_count[channel] == 0; }

    [[nodiscard]] double mean(int channel, bool heading) const
    {
        if (m_count[channel] == 0)
            return 0.0;
        if (heading) {
            const double degrees = std::atan2(m_sin[channel], m_cos[channel]) * 180.0 / std::numbers::pi;
            return degrees < 0 ? degrees + 360.0 : degrees;
        }
        return m_sum[channel] / m_count[channel];
    }

private:
    std::array<double, 8> m_sum{};
    std::array<double, 8> m_sin{};
    std::array<double, 8> m_cos{};
    std::array<int, 8> m_count{};
};

} // namespace nimbal::sim
