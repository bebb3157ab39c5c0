// The JSON Lines the program prints, read back for tests.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

namespace vormel::test {

// Every line of the output as a JSON object; a line that does not parse fails the test.
inline std::vector<nlohmann::json> jsonLines(const std::string& out) {
    std::vector<nlohmann::json> objects;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
        EXPECT_FALSE(object.is_discarded()) << line;
        objects.push_back(std::move(object));
    }
    return objects;
}

// The objects of one "type", in order.
inline std::vector<nlohmann::json> ofType(const std::vector<nlohmann::json>& objects,
                                          const std::string& type) {
    std::vector<nlohmann::json> out;
    for (const nlohmann::json& o : objects)
        if (o["type"] == type)
            out.push_back(o);
    return out;
}

}  // namespace vormel::test
