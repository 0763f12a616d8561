/*
 * Supplies the feeder's page sizes and finds one of them by its name. A list set in the shared
 * configuration replaces the built-in table as a whole; otherwise the table's fractions are turned
 * into inches on each call. The lookup works on the returned copy, so the configuration lock is
 * already free while names are compared.
 */
#include "pages.h"

#include "sim.h"

// Metric pages as tenths of a millimetre over 254 tenths per inch.
const SimPage kSimFeederPages[] = {
    {"Letter - 8.5 x 11 in", 17, 2, 11, 1},
    {"Legal - 8.5 x 14 in", 17, 2, 14, 1},
    {"A4 - 210 x 297 mm", 2100, 254, 2970, 254},
    {"A5 - 148 x 210 mm", 1480, 254, 2100, 254},
    {"A5R - 210 x 148 mm", 2100, 254, 1480, 254},
    {"A6 - 105 x 148 mm", 1050, 254, 1480, 254},
    {"A6R - 148 x 105 mm", 1480, 254, 1050, 254},
    {"B5 (JIS) - 182 x 257 mm", 1820, 254, 2570, 254},
    {"B6 (JIS) - 128 x 182 mm", 1280, 254, 1820, 254},
    {"B6R (JIS) - 182 x 128 mm", 1820, 254, 1280, 254},
    {"Business Card - 3.5 x 2 in", 7, 2, 2, 1},
    {"Long Document - 8.5 x 34 in", 17, 2, 34, 1},
    {"Scanner's Maximum", 17, 2, 34, 1},
    {nullptr, 0, 1, 0, 1},
};

std::vector<SimPageSize> sim_feeder_pages()
{
    {
        SDKLockGuardC g(sim_config().lock);
        if (!sim_config().feederPages.empty())
            return sim_config().feederPages;
    }
    std::vector<SimPageSize> pages;
    // The cast comes before the division to keep the fraction: 17 / 2 gives 8.5 and not 8.
    for (const SimPage *p = kSimFeederPages; p->name; ++p)
        pages.push_back({p->name, double(p->widthNum) / p->widthDen, double(p->lengthNum) / p->lengthDen});
    return pages;
}

SimPageSize sim_find_page(const std::string &name)
{
    std::vector<SimPageSize> pages = sim_feeder_pages();
    for (const SimPageSize &p : pages)
        if (p.name == name)
            return p;
    return pages.empty() ? SimPageSize{kSimFeederPages[0].name} : pages.front();
}
