"""Helpers shared by the end-to-end suites: where the staged tree is, and
programs started from it with a time limit."""
