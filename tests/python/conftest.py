import os
import pathlib

import pytest

SOURCE = pathlib.Path(os.environ.get("EXTIMAGE_SOURCE_DIR", pathlib.Path(__file__).parents[2]))


@pytest.fixture
def samples():
    return SOURCE / "samples"


@pytest.fixture
def data():
    return SOURCE / "tests" / "data"


@pytest.fixture
def extimg():
    return os.environ.get("EXTIMG", "extimg")
