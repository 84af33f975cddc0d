"""Result tables as pandas DataFrames, one row per result and one column per field; pandas is optional.

pandas is imported only when a table is converted; without it,
``to_pandas()`` raises ImportError naming the Debian package.
"""

from __future__ import annotations

from dataclasses import fields
from typing import Any


def _pandas():
    try:
        import pandas
    except ImportError as error:
        raise ImportError("to_pandas() needs pandas (Debian: apt-get install python3-pandas)") from error
    return pandas


def _cell(value: Any) -> Any:
    """A field as a cell: markers as their sample indices, verdicts as "loss: pass" each, caveats joined into one
    text ("; "), None for none."""
    if isinstance(value, tuple):
        if value and all(hasattr(item, "index") and hasattr(item, "position_raw") for item in value):
            return tuple(item.index for item in value)
        if value and all(hasattr(item, "quantity") and hasattr(item, "outcome") for item in value):
            return "; ".join(f"{item.quantity}: {item.outcome}" for item in value)
        return "; ".join(value) or None
    return value


class ResultTable(tuple):
    """A table of results: a tuple of rows (frozen dataclasses of one type) that converts to a pandas DataFrame.

    It is a tuple in every other respect: it compares, indexes and iterates
    as the tuple of its rows.
    """

    def __new__(cls, rows, row_type: type):
        table = super().__new__(cls, rows)
        table.row_type = row_type
        return table

    def __reduce__(self):
        return (ResultTable, (tuple(self), self.row_type))

    def to_pandas(self):
        """The rows as a DataFrame: a column per field, in the dataclass's order (an empty table keeps them).

        Values are the rows' own, each in its unit beside its ``_raw``
        integer; None where there is no value. Markers become tuples of
        their sample indices, caveats one text joined by "; " (None for
        none), as ``python3 -m measqelm.batch`` writes them.
        """
        pandas = _pandas()
        columns = [field.name for field in fields(self.row_type)]
        data = [{name: _cell(getattr(row, name)) for name in columns} for row in self]
        return pandas.DataFrame(data, columns=columns)
