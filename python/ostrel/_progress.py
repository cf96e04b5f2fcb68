"""Progress bars on standard error through tqdm when it is installed (``pip install
'ostrel[cli]'``); without it, or when not asked for, work goes on silently."""
from __future__ import annotations

import sys
from typing import Optional


class _Silent:
    def update(self, n: int = 1) -> None:
        pass

    def close(self) -> None:
        pass

    def __enter__(self) -> "_Silent":
        return self

    def __exit__(self, *exc) -> None:
        pass


def progress_bar(enabled: bool, total: Optional[int] = None, desc: str = "", unit: str = "it"):
    """A context manager with ``update(n)``: a tqdm bar when enabled and tqdm is present."""
    if not enabled:
        return _Silent()
    try:
        from tqdm import tqdm
    except ImportError:
        return _Silent()
    return tqdm(total=total, desc=desc, unit=unit, leave=False, file=sys.stderr, dynamic_ncols=True)
