// Suppression comments and pragma comments.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "python_trivia/comments.hpp"

namespace vesk::python_trivia {
namespace {

std::string suppression(std::string_view comment) {
  const std::optional<SuppressionKind> kind = suppression_kind_from_comment(comment);
  return kind ? std::string(suppression_kind_name(*kind)) : "None";
}

TEST(PythonTriviaSuppression, Table) {
  // `off` and `on` must be the whole comment, while `fmt: skip` may stand in any part between `#`
  // signs, as in `# a # b #fmt:skip # c`. Tabs and form feeds around the words are ignored, but a
  // line feed or a no-break space is not.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"# fmt: off", "Off"},
      {"#fmt:off", "Off"},
      {"#   fmt:   off   ", "Off"},
      {"#\tfmt:\f off\t", "Off"},
      {"# fmt: on", "On"},
      {"# yapf: disable", "Off"},
      {"# yapf: enable", "On"},
      {"# fmt: skip", "Skip"},
      {"# noqa: E501 # fmt: skip", "Skip"},
      {"# fmt: skip # noqa", "Skip"},
      {"# a # b #fmt:skip # c", "Skip"},
      {"# fmt: off # reason", "None"},
      {"# yapf: disable # reason", "None"},
      {"# yapf: skip", "None"},
      {"## fmt: off", "None"},
      {"# fmt: skip: reason", "None"},
      {"# fmt: skipped", "None"},
      {"# Fmt: off", "None"},
      {"# fmt: OFF", "None"},
      {"# fmt : off", "None"},
      {"# fmt:\noff", "None"},
      {"#\xC2\xA0" "fmt: off", "None"},
      {"fmt: off", "Off"},
      {"", "None"},
      {"#", "None"},
  };
  for (const auto& [comment, expected] : cases) {
    EXPECT_EQ(suppression(comment), expected) << comment;
  }
}

TEST(PythonTriviaPragma, Table) {
  const std::pair<std::string_view, bool> cases[] = {
      {"# type: ignore", true},
      {"#pylint:disable=foo", true},
      {"# vesk: noqa", true},
      {"# pyrefly: ignore", true},
      {"# ty: ignore[x]", true},
      {"# isort: skip", true},
      {"# flake8: noqa", true},
      {"# pyright: basic", true},
      {"# NoQA", true},
      {"# noqa:E501", true},
      {"# noqanything", true},
      {"# nosec B101", true},
      {"# NOSEC", false},
      {"# type : ignore", false},
      {"# Type: ignore", false},
      {"# mypy: x", false},
      {"# note", false},
      {"# nosy: x", false},
      {"#\xC2\xA0noqa", true},
      {"#\xE3\x80\x80\xE2\x80\xA8 type: x", true},
      {"#\n\r\x0B noqa", true},
      {"", false},
      {"noqa", false},
      {"# noq", false},
  };
  for (const auto& [comment, expected] : cases) {
    EXPECT_EQ(is_pragma_comment(comment), expected) << comment;
  }
}

}  // namespace
}  // namespace vesk::python_trivia
