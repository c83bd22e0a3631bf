// One command from the front end, parsed from its JSON body.
#pragma once

#include <string>
#include <vector>

#include "FlashImageObj.h"

struct JsonCmd {
    std::string json;  // the body as received
    std::string id;
    std::string properties;  // the "properties" value written as one line of JSON and a newline
    std::string type;
    std::string cmd;
    std::vector<FlashImageObj> images;

    JsonCmd() = default;
    // Parses `body`; see parse().
    explicit JsonCmd(std::string body);

    // Fills the fields from `body` in the order id, type, then what the type
    // reads. A failure (std::exception with the text the front end gets) ends
    // parsing where it occurs: the fields set before it keep their values, so
    // the error reply can carry the id as far as it was read.
    void parse(std::string body);
};
