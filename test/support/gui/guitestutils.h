#pragma once

namespace HVX::Test {

// Makes every warning of the current test function fail it, except the offscreen platform's own notes on
// shown windows. Call it in init() of a GUI test: a QML warning is a fault of the view.
void failOnUnexpectedWarnings();

}
