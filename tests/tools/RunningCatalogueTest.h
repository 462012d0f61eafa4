#pragma once

#include "CatalogueClient.h"
#include "support/SampleCatalogueFixture.h"

#include <gtest/gtest.h>

// A sample catalogue started for the case, and a client of it.
class RunningCatalogueTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fixture_.isRunning()); }

    samplecatalogue::SampleCatalogue& server() { return fixture_.server(); }

    SampleCatalogueFixture fixture_;
    CatalogueClient client_{fixture_.server()};
};
