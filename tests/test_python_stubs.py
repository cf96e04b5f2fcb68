"""The type stubs (python/ostrel/__init__.pyi) against the built module: every public name,
class member and argument of the module appears in the stubs and nothing else does; with mypy
installed, the stubs also type-check a script that uses them."""
import ast
import inspect
import subprocess
import sys

import pytest

import ostrel
from conftest import ROOT

STUB = ROOT / "python" / "ostrel" / "__init__.pyi"
# Dunders worth declaring when a class defines them; object's own need no stub.
DUNDERS = {"__len__", "__getitem__", "__contains__", "__iter__", "__eq__", "__hash__", "__getattr__", "__dir__",
           "__call__", "__bool__"}


def stub_tree():
    return ast.parse(STUB.read_text(encoding="utf-8"))


def parameters_of(node):
    args = node.args
    names = [a.arg for a in args.posonlyargs + args.args + args.kwonlyargs]
    defaults = [a.arg for a in (args.posonlyargs + args.args)[len(args.posonlyargs + args.args) - len(args.defaults):]]
    defaults += [a.arg for a, d in zip(args.kwonlyargs, args.kw_defaults) if d is not None]
    return [n for n in names if n not in ("self", "cls")], set(defaults)


def stub_declarations():
    """{module-level name: node} and {class name: {member name: [nodes]}}."""
    names, classes = {}, {}
    for node in stub_tree().body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names[node.name] = node
        elif isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name):
            names[node.target.id] = node
        elif isinstance(node, ast.Assign):
            for target in node.targets:
                if isinstance(target, ast.Name):
                    names[target.id] = node
        if isinstance(node, ast.ClassDef):
            members = classes.setdefault(node.name, {})
            for item in node.body:
                if isinstance(item, ast.FunctionDef):
                    members.setdefault(item.name, []).append(item)
                elif isinstance(item, ast.AnnAssign) and isinstance(item.target, ast.Name):
                    members.setdefault(item.target.id, []).append(item)
    return names, classes


def decorators(node):
    return {d.id for d in getattr(node, "decorator_list", []) if isinstance(d, ast.Name)}


def runtime_signature(obj):
    try:
        return inspect.signature(obj)
    except (TypeError, ValueError):
        return None


def suggested_def(name, obj, indent="", method=False):
    """The stub line(s) a developer should add for a runtime object."""
    if isinstance(obj, property) or type(obj).__name__ == "property":
        return f"{indent}@property\n{indent}def {name}(self) -> Any: ..."
    signature = runtime_signature(obj)
    params = [] if signature is None else [
        p.name + (": Any" if p.kind not in (p.VAR_POSITIONAL, p.VAR_KEYWORD) else "")
        + ("" if p.default is p.empty else f" = {p.default!r}") for p in signature.parameters.values()]
    if isinstance(obj, staticmethod):
        return f"{indent}@staticmethod\n{indent}def {name}({', '.join(params)}) -> Any: ..."
    if method:
        params.insert(0, "self")
    return f"{indent}def {name}({', '.join(params)}) -> Any: ..."


def runtime_members(cls):
    for name, value in cls.__dict__.items():
        if name.startswith("_") and name not in DUNDERS:
            continue
        yield name, value


def compare_parameters(where, runtime_obj, stub_nodes, problems):
    signature = runtime_signature(runtime_obj.__func__ if isinstance(runtime_obj, staticmethod) else runtime_obj)
    if signature is None or not all(isinstance(n, ast.FunctionDef) for n in stub_nodes):
        return
    runtime_names = [p.name for p in signature.parameters.values() if p.name not in ("self", "cls")]
    runtime_defaults = {p.name for p in signature.parameters.values() if p.default is not p.empty}
    if len(stub_nodes) > 1:  # overloads: together they cover the runtime parameters
        covered = {n for node in stub_nodes for n in parameters_of(node)[0]}
        if covered != set(runtime_names):
            problems.append(f"{where}: the overloads in {STUB.name} take {sorted(covered)}, the module takes {runtime_names}")
        return
    names, defaults = parameters_of(stub_nodes[0])
    if names != runtime_names or defaults != runtime_defaults:
        problems.append(f"{where}: {STUB.name} declares ({', '.join(names)}) with defaults for {sorted(defaults)}, "
                        f"the module takes {signature}; write the stub as\n"
                        f"{suggested_def(where.split('.')[-1], runtime_obj, '    ', method=where.count('.') == 2)}")


def test_stubs_cover_the_module_exactly():
    names, classes = stub_declarations()
    problems = []
    public = {n for n in dir(ostrel) if not n.startswith("_") and not inspect.ismodule(getattr(ostrel, n))}
    public |= set(ostrel.__all__) | {"__version__", "__all__"}
    for name in sorted(public):
        obj = getattr(ostrel, name)
        if name not in names:
            if inspect.isclass(obj):
                lines = [f"class {name}:"] + [suggested_def(m, v, "    ", method=True) for m, v in runtime_members(obj)]
                problems.append(f"ostrel.{name} is missing from {STUB}: add\n" + "\n".join(lines))
            elif callable(obj):
                problems.append(f"ostrel.{name} is missing from {STUB}: add\n{suggested_def(name, obj)}")
            else:
                problems.append(f"ostrel.{name} is missing from {STUB}: add\n{name}: {type(obj).__name__}")
            continue
        if inspect.isclass(obj):
            stub_members = classes.get(name, {})
            for member, value in runtime_members(obj):
                where = f"ostrel.{name}.{member}"
                if member not in stub_members:
                    problems.append(f"{where} is missing from class {name} in {STUB}: add\n"
                                    f"{suggested_def(member, value, '    ', method=True)}")
                    continue
                is_property = isinstance(value, property) or type(value).__name__ == "property"
                declared_property = any("property" in decorators(n) or isinstance(n, ast.AnnAssign) for n in stub_members[member])
                if is_property != declared_property:
                    problems.append(f"{where} is {'a property' if is_property else 'a method'} but {STUB.name} "
                                    f"declares it {'a property' if declared_property else 'a method'}")
                elif not is_property:
                    compare_parameters(where, value, stub_members[member], problems)
            for member in stub_members:
                if member not in obj.__dict__ and not hasattr(obj, member):
                    problems.append(f"ostrel.{name}.{member} is declared in {STUB.name} but the module has no such member: remove it")
        elif callable(obj):
            compare_parameters(f"ostrel.{name}", obj, [names[name]], problems)
    for name in names:
        if not name.startswith("_") and name not in public:
            problems.append(f"ostrel.{name} is declared in {STUB.name} but the module has no such name: remove it")
    assert not problems, "\n\n".join(problems)


def test_stubs_declare_each_name_once():
    seen, twice = set(), []
    for node in stub_tree().body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)) and "overload" not in decorators(node):
            if node.name in seen:
                twice.append(node.name)
            seen.add(node.name)
    assert not twice, f"declared more than once in {STUB}: {twice}"


def test_py_typed_marks_the_package_as_typed():
    assert (STUB.parent / "py.typed").is_file()


SCRIPT = '''
import ostrel

model = ostrel.from_file("x.ifc")
for wall in model.by_type("IfcWall"):
    name: str | None = wall.Name
    number: int = wall.id()
    psets = ostrel.get_psets(wall, psets_only=True)
    container = ostrel.get_container(wall)
    level: str | None = container.Name if container is not None else None
    mesh = model.get_geometry(wall.id)
    if mesh is not None:
        positions, normals, indices = mesh.arrays()
        first: float = float(positions[0, 0])
batch = model.geometry_arrays()
count: int = len(batch)
is_wall: bool = model[1].is_a("IfcWall")
type_name: str = model[1].is_a()
'''

BAD_SCRIPT = '''
import ostrel

model = ostrel.parse("")
model.by_type(3)
'''


@pytest.mark.parametrize("script, should_pass", [(SCRIPT, True), (BAD_SCRIPT, False)])
def test_mypy_reads_the_stubs(tmp_path, script, should_pass):
    pytest.importorskip("mypy")
    (tmp_path / "use.py").write_text(script)
    done = subprocess.run([sys.executable, "-m", "mypy", "--python-version", "3.10", "--no-incremental",
                           "--cache-dir", str(tmp_path / "cache"), str(tmp_path / "use.py")],
                          capture_output=True, text=True, cwd=tmp_path,
                          env={"MYPYPATH": str(ROOT / "python"), "PATH": ""})
    assert (done.returncode == 0) == should_pass, done.stdout + done.stderr
