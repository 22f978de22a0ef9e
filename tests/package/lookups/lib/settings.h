/* A string literal, so that it can be joined to its neighbours within a message id. */
#define FIXTURE_URL "https://example.org/"
