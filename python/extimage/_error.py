"""The one error of the extimage module."""


class Error(Exception):
    """A file could not be read or written: `file` and the `reason`."""

    def __init__(self, file, reason):
        super().__init__(file, reason)
        self.file = file
        self.reason = reason

    def __str__(self):
        return f"{self.file}: {self.reason}"
