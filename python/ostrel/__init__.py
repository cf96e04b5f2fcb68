"""Python bindings for the ostrel IFC parser."""
from ostrel import _ostrel
from ostrel._ostrel import *  # noqa: F401,F403

__doc__ = _ostrel.__doc__
__version__ = _ostrel.__version__
__all__ = list(_ostrel.__all__)

# Classes and functions report the package as their home, as users import them from here.
for _name in __all__:
    _obj = getattr(_ostrel, _name)
    try:
        _obj.__module__ = __name__
    except (AttributeError, TypeError):
        pass
del _name, _obj
